#pragma once

#include "platform/calendar/calendar_store.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class QFileSystemWatcher;

namespace brevane {

class ScheduledWork;
class Scheduler;
namespace vdir {
struct FileStamp;
}

// Calendars kept as vdir folders, as calendar sync tools and terminal
// calendars keep them: one folder per calendar under the root (or under one
// account folder below it) with optional "displayname" and "color" files and
// one .ics file per item. Items are parsed once and kept while the file's
// inode, modification time and size stay the same, so a repeated fetch reads
// only the folder listings. Tasks are the VTODO items of the same folders;
// completing one rewrites its file atomically, and only while the file is
// still the one that was read. Changes are seen through inotify and reported
// once a burst of writes (a sync rewriting hundreds of files) has settled.
//
// Made and destroyed on the main thread; events() runs on a worker.
class VdirCalendarStore final : public CalendarStore
{
public:
    // A burst ends when no change came for this long.
    static constexpr double kSettleSeconds = 0.5;

    VdirCalendarStore(QString root, Scheduler &scheduler);
    ~VdirCalendarStore() override;
    Q_DISABLE_COPY_MOVE(VdirCalendarStore)

    [[nodiscard]] CalendarAccess access() const override;
    [[nodiscard]] QString accessHint() const override;
    [[nodiscard]] QList<StoreCalendar> calendars() override;
    [[nodiscard]] QList<StoreEvent> events(
        const QDateTime &from, const QDateTime &to, const QStringList &calendarIds) override;
    [[nodiscard]] QStringList ownAddresses() override { return {}; }
    [[nodiscard]] QString remindersAccessHint() const override;
    [[nodiscard]] QList<StoreReminder> reminders(const std::optional<QDateTime> &dueBefore) override;
    [[nodiscard]] ReminderCompletion completeReminder(
        const QString &id, const QDateTime &now, QString *error) override;
    void addChangeHandler(std::function<void()> handler) override;

    // Items parsed since the store was made (a warm fetch adds none).
    [[nodiscard]] int parseCountForTesting() const;

    struct ParsedFile;

private:
    // The parse of the file at `path` with this stamp, from the cache or
    // read now. Called with m_mutex held.
    std::shared_ptr<const ParsedFile> parsed(const QString &path, const vdir::FileStamp &stamp);
    [[nodiscard]] QString shownRoot() const;
    void watchFolders();
    void noteChange();

    const QString m_root;
    Scheduler &m_scheduler;
    std::vector<std::function<void()>> m_changeHandlers;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    std::unique_ptr<ScheduledWork> m_settle;

    // Guards the parse cache and the read tasks, which workers fill and read.
    mutable std::mutex m_mutex;
    QHash<QString, std::shared_ptr<const ParsedFile>> m_cache;
    // Each task's file as its last read found it, by task id: completing
    // refuses a file that changed since.
    QHash<QString, std::shared_ptr<const ParsedFile>> m_readTasks;
    int m_parseCount = 0;
};

} // namespace brevane
