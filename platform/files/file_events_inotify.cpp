#include "platform/files/file_events.h"
#include "platform/logging/logging.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/inotify.h>
#include <unistd.h>

namespace brevane {
namespace {

constexpr uint32_t kGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;
constexpr uint32_t kMask = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

class InotifyFileEvents;

class InotifyWatch final : public FileWatch
{
public:
    InotifyWatch(std::shared_ptr<InotifyFileEvents> owner, int wd, quint64 id)
        : m_owner(std::move(owner))
        , m_wd(wd)
        , m_id(id)
    { }
    ~InotifyWatch() override;

private:
    std::shared_ptr<InotifyFileEvents> m_owner;
    int m_wd;
    quint64 m_id;
};

// Shared by the layer's handle and its watches, so a watch may outlive the handle.
class InotifyFileEvents final : public std::enable_shared_from_this<InotifyFileEvents>
{
public:
    InotifyFileEvents()
        : m_inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_inotify < 0)
            qCWarning(lcPlatform, "Brevane: file events unavailable (%s)", std::strerror(errno));
    }

    // Read on the main thread's event loop: a thread of its own would sit in poll() for the whole
    // life of the application for events that come a few times a day, and every handler only
    // hands its work on to a queue anyway.
    void start()
    {
        if (m_inotify < 0)
            return;
        m_notifier = new QSocketNotifier(m_inotify, QSocketNotifier::Read);
        // The descriptor closes only once its notifier has left the event loop, which may be later
        // than this layer's end when the last watch ends on another thread.
        QObject::connect(m_notifier, &QObject::destroyed, [fd = m_inotify] { ::close(fd); });
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [weak = weak_from_this()] {
            std::shared_ptr<InotifyFileEvents> self = weak.lock();
            if (!self)
                return;
            self->read();
            // The layer's last owners went while it read: it ends once the notifier's signal
            // is over, not inside it.
            if (self.use_count() == 1)
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [self = std::move(self)] {}, Qt::QueuedConnection);
        });
        if (QCoreApplication *application = QCoreApplication::instance();
            application && application->thread() != QThread::currentThread())
            m_notifier->moveToThread(application->thread());
    }

    ~InotifyFileEvents()
    {
        if (!m_notifier) {
            if (m_inotify >= 0)
                ::close(m_inotify);
        } else if (m_notifier->thread() == QThread::currentThread()) {
            delete m_notifier;
        } else {
            m_notifier->deleteLater();
        }
    }
    Q_DISABLE_COPY_MOVE(InotifyFileEvents)

    std::unique_ptr<FileWatch> watch(const QString &path, FileEvents::Handler handler)
    {
        if (m_inotify < 0)
            return nullptr;
        std::lock_guard lock(m_mutex);
        const int wd = ::inotify_add_watch(m_inotify, QFile::encodeName(path).constData(), kMask);
        if (wd < 0)
            return nullptr;
        const quint64 id = ++m_nextID;
        m_handlers[wd].insert(id, std::move(handler));
        return std::make_unique<InotifyWatch>(shared_from_this(), wd, id);
    }

    void unwatch(int wd, quint64 id)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_handlers.find(wd);
        if (found == m_handlers.end())
            return; // the kernel already dropped it
        found->remove(id);
        if (found->isEmpty()) {
            m_handlers.erase(found);
            (void)::inotify_rm_watch(m_inotify, wd);
        }
    }

private:
    void read()
    {
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
            if (length <= 0)
                return; // drained (EAGAIN), or nothing to read
            // Handlers are called with the lock held, so a watch being
            // destroyed on another thread waits for a call in progress and
            // sees no later one.
            std::lock_guard lock(m_mutex);
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    // Events were lost: every watch hears of a change.
                    for (const auto &handlers : std::as_const(m_handlers))
                        for (const FileEvents::Handler &handler : handlers)
                            handler(false);
                    continue;
                }
                const auto found = m_handlers.find(event->wd);
                if (found == m_handlers.end())
                    continue;
                const bool gone = (event->mask & kGone) != 0;
                const QHash<quint64, FileEvents::Handler> handlers = *found;
                if (event->mask & IN_IGNORED)
                    m_handlers.erase(found);
                for (const FileEvents::Handler &handler : handlers)
                    handler(gone);
            }
        }
    }

    int m_inotify;
    std::mutex m_mutex;
    quint64 m_nextID = 0; // guarded by m_mutex
    QHash<int, QHash<quint64, FileEvents::Handler>> m_handlers; // guarded by m_mutex
    QSocketNotifier *m_notifier = nullptr; // lives on the main thread
};

InotifyWatch::~InotifyWatch()
{
    m_owner->unwatch(m_wd, m_id);
}

class InotifyLayer final : public FileEvents
{
public:
    InotifyLayer() { m_events->start(); }

    std::unique_ptr<FileWatch> watch(const QString &path, Handler handler) override
    {
        return m_events->watch(path, std::move(handler));
    }

private:
    std::shared_ptr<InotifyFileEvents> m_events = std::make_shared<InotifyFileEvents>();
};

} // namespace

std::unique_ptr<FileEvents> makeInotifyFileEvents()
{
    return std::make_unique<InotifyLayer>();
}

} // namespace brevane
