#pragma once

#include "app/messages/vip_store.h"
#include "core/cards/vip_entry.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace brevane {

class FileEvents;
class Scheduler;
class ScheduledWork;
class SerialQueue;

// Follows the user's Messages database (Paths::messagesDatabase()), which
// belongs to another application: read-only, one connection per poll, closed
// before the poll ends. Each new message becomes at most one callback: a VIP
// text, a code or an urgent text. It also says when read access is lost and
// when it comes back, once each. Polls run on the watcher's own serial queue,
// woken by file events on the Messages folder, the database and its
// write-ahead log (half a second after the first event of a burst) and by a
// safety poll (every 300 s, every 60 s without file events). Callbacks run on
// the main thread and never after stop().
//
// Made, started and stopped on the main thread; a stopped watcher is replaced
// by a new one, never restarted.
class MessageWatcher
{
public:
    struct Callbacks
    {
        // A VIP text: name, text, handle, photo path, chat target, row id.
        std::function<void(const QString &, const QString &, const QString &, const std::optional<QString> &,
            const std::optional<QString> &, qint64)>
            onNew;
        // A code and the sender's handle.
        std::function<void(const QString &, const QString &)> onOTP;
        // The sender's handle and the text of an urgent text from a non-VIP.
        std::function<void(const QString &, const QString &)> onUrgent;
        std::function<void()> onTrouble;
        std::function<void()> onRecovered;
    };

    // `fileEvents` may be null (safety polls only); it and the scheduler
    // must outlive the watcher.
    MessageWatcher(QString dbPath, QList<VIPContact> contacts, Callbacks callbacks, FileEvents *fileEvents,
        Scheduler &scheduler, std::unique_ptr<SerialQueue> queue);
    ~MessageWatcher();
    Q_DISABLE_COPY_MOVE(MessageWatcher)

    // Seeds from the highest row id (on this thread), then starts the file
    // events and the safety poll. Once.
    void start();
    // Idempotent; also before start().
    void stop();

    [[nodiscard]] const QList<VIPEntry> &vipEntries() const;
    // Waits until the polls queued so far have run; their callbacks are then
    // queued to the main thread.
    void waitForPolls();

    // The chat a reply to the message with `rowID` should go to, as Messages
    // knows it now: the guid of the message's chat (the highest chat id when the
    // message sits in several) when that chat is a group, else the chat's room
    // name as an "any;+;" identifier. None when the database cannot be read,
    // the lookup will not prepare, there is no such message, or it is a
    // one-to-one chat; the reply then uses what the card carried. Any thread;
    // blocks on the database.
    [[nodiscard]] static std::optional<QString> sendTimeChatTarget(qint64 rowID);

    struct State;

private:
    void armSafetyPoll();

    std::shared_ptr<State> m_state;
    Scheduler &m_scheduler;
    std::unique_ptr<ScheduledWork> m_safetyPoll; // main thread
    double m_safetyInterval = 300.0;
    bool m_started = false;
    bool m_stopped = false;
    // Last: destroyed first, so no task of it outlives the state.
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace brevane
