#pragma once

#include "platform/calendar/calendar_store.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace brevane {

class ScheduledWork;
class Scheduler;
namespace vdir {
// Which version of a file was read.
struct FileStamp
{
    quint64 inode = 0;
    qint64 mtimeNs = 0;
    qint64 size = 0;
    bool operator==(const FileStamp &) const = default;
};
struct Folder;
} // namespace vdir

// Calendars kept as vdir folders, as calendar sync tools and terminal
// calendars keep them: one folder per calendar under the root (or under one
// account folder below it) with optional "displayname" and "color" files and
// one .ics file per item. Each item is parsed once and kept, as what a search
// for occurrences needs (times, rule, exceptions, the few texts an occurrence
// shows), not as its whole libical tree, while the file stays the same.
// inotify says which files changed, so a fetch with no change since the last
// one reads no folder and no file, and today's occurrences are kept between
// the minute's fetches. Tasks are the VTODO items of the same folders;
// completing one rewrites its file atomically, and only while the file is
// still the one that was read. Changes are reported once a burst of writes (a
// sync rewriting hundreds of files) has settled.
//
// Made and destroyed on the main thread, which reads the change events;
// events() and reminders() run on workers.
class VdirCalendarStore final : public CalendarStore
{
public:
    // A burst ends when no change came for this long.
    static constexpr double kSettleSeconds = 0.5;
    // One fetch's budget. A series with more occurrences than this in the
    // range fetched is no entry a person keeps (one every 15 minutes for the
    // six weeks of a month grid is about 4,000): it is left out, with a log
    // line, until its file changes.
    static constexpr int kMaxOccurrencesPerSeries = 5'000;
    // All occurrences of one fetch, and the processor time spent expanding series:
    // past either, the fetch returns what it found.
    static constexpr int kMaxOccurrencesPerFetch = 200'000;
    static constexpr qint64 kExpandMilliseconds = 3'000;

    VdirCalendarStore(QString root, Scheduler &scheduler);
    ~VdirCalendarStore() override;
    Q_DISABLE_COPY_MOVE(VdirCalendarStore)

    using CalendarStore::events;

    [[nodiscard]] CalendarAccess access() const override;
    [[nodiscard]] QString accessHint() const override;
    [[nodiscard]] QString noCalendarsHint() const override;
    [[nodiscard]] QString noTaskListsHint() const override;
    [[nodiscard]] QList<StoreCalendar> calendars() override;
    [[nodiscard]] QList<StoreEvent> events(const QDateTime &from, const QDateTime &to,
        const QStringList &calendarIds, const FetchStop &stop) override;
    [[nodiscard]] QStringList ownAddresses() override { return {}; }
    [[nodiscard]] QString remindersAccessHint() const override;
    [[nodiscard]] QList<StoreReminder> reminders(const std::optional<QDateTime> &dueBefore) override;
    [[nodiscard]] ReminderCompletion completeReminder(
        const QString &id, const QDateTime &now, QString *error) override;
    void addChangeHandler(std::function<void()> handler) override;

    // Items parsed since the store was made (a warm fetch adds none).
    [[nodiscard]] int parseCountForTesting() const;
    // Fetches that ended early (stopped, or out of budget).
    [[nodiscard]] int cutShortCountForTesting() const;
    // Called on the fetching thread once the items are read, before any
    // series is expanded.
    void setBeforeExpandForTesting(std::function<void()> hook);

    struct ParsedFile;

private:
    struct Window;

    // Reads what inotify has queued; true when anything of the root changed.
    // Takes m_eventsMutex.
    bool drainEvents();
    // The folder's items, brought up to date. Called with m_mutex held.
    vdir::Folder &folder(const QString &calendarId, const FetchStop &stop);
    [[nodiscard]] QString shownRoot() const;
    void watchFolders();
    void noteChange();

    const QString m_root;
    Scheduler &m_scheduler;
    std::vector<std::function<void()>> m_changeHandlers;
    std::unique_ptr<ScheduledWork> m_settle;

    // The inotify descriptor and what its events have said since the last
    // fetch; read by the main thread (the notifier) and by fetches.
    mutable std::mutex m_eventsMutex;
    int m_inotify = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // Watched folders by watch descriptor, relative to the root ("" the root
    // itself); the root's parent while the root is missing.
    QHash<int, QString> m_watched;
    int m_parentWatch = -1;
    // Raised when every folder must be listed again (inotify lost events).
    quint64 m_everythingEpoch = 0;
    bool m_calendarsChanged = true;
    QSet<QString> m_changedFolders;
    QSet<QString> m_changedFiles;

    // The calendar list, kept until a folder or a name or colour file changes.
    mutable std::mutex m_calendarsMutex;
    std::optional<QList<StoreCalendar>> m_calendars;

    // Guards the items, the window and the read tasks, which workers fill and read.
    mutable std::mutex m_mutex;
    std::unique_ptr<std::map<QString, vdir::Folder>> m_folders;
    // Bumped whenever an item is read again or goes away.
    quint64 m_generation = 0;
    std::unique_ptr<Window> m_window;
    // Zones by TZID, shared by every item that names them.
    QHash<QByteArray, QTimeZone> m_zones;
    // Each task's file as its last read found it, by task id: completing
    // refuses a file that changed since.
    QHash<QString, vdir::FileStamp> m_readTasks;
    int m_parseCount = 0;
    int m_cutShort = 0;
    std::function<void()> m_beforeExpand;
};

} // namespace brevane
