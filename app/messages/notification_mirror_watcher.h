#pragma once

#include "core/messages/mirror_status.h"
#include "core/messages/mirrored_notification.h"
#include "core/messages/notification_mirror_policy.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace brevane {

class FileEvents;
class NotificationRecords;
class Scheduler;
class ScheduledWork;
class SerialQueue;

// Hands the shell every new notification of other applications that the
// mirror rules make a VIP, code or urgent decision, from two sources: the
// notification database (read-only; scanned 0.3 s after the last file event,
// by a safety sweep every 300 s, 60 s without file events, and when a record's
// future delivery time falls due) and the desktop's notification stream. What
// the database held at the first readable scan is never surfaced. Reports its
// status on change. All work runs on its own serial queue; callbacks run on
// the main thread and never after stop(). Made, started and stopped on the
// main thread; a stopped mirror is replaced, never restarted.
class NotificationMirrorWatcher
{
public:
    using SurfaceHandler =
        std::function<void(const MirroredNotification &, const NotificationMirrorPolicy::Decision &)>;
    using StatusHandler = std::function<void(const MirrorStatus &)>;

    // `fileEvents` and `records` may be null; they and the scheduler must
    // outlive the watcher. `folder` holds the database "db".
    NotificationMirrorWatcher(QStringList vipNames, SurfaceHandler onSurface, StatusHandler onStatus,
        FileEvents *fileEvents, NotificationRecords *records, Scheduler &scheduler,
        std::unique_ptr<SerialQueue> queue, QString folder);
    ~NotificationMirrorWatcher();
    Q_DISABLE_COPY_MOVE(NotificationMirrorWatcher)

    void start();
    void stop();
    // The next decision uses the new names.
    void setVIPNames(const QStringList &names);
    // Waits until the work queued so far has run.
    void waitForScans();

    struct State;

private:
    void armSweep();

    std::shared_ptr<State> m_state;
    Scheduler &m_scheduler;
    std::unique_ptr<ScheduledWork> m_sweep; // main thread
    double m_sweepInterval = 300.0;
    bool m_started = false;
    bool m_stopped = false;
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace brevane
