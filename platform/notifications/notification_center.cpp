/*
 * Delivers named notifications to observers on the main thread. The centre owns a mutex-guarded
 * Registry, while tokens hold only a weak reference and an id, so a token left over after its
 * centre does nothing. A post takes a snapshot of matching observers under the lock and calls them
 * after releasing it, so a handler may itself post, observe or reset a token.
 */
#include "platform/notifications/notification_center.h"

#include "platform/dispatch/main_queue.h"

#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <utility>
#include <vector>

namespace brevane {

struct ObservationToken::Registry
{
    struct Observer
    {
        quint64 id = 0;
        QString name;
        // Tells an observer made without a context from one whose context was destroyed, as the
        // QPointer is null in both cases.
        bool hasContext = false;
        QPointer<QObject> context;
        std::function<void(const QVariantMap &)> handler;
        // Atomic because deliver() reads it without the mutex while remove() may clear it on
        // another thread.
        std::atomic<bool> alive {true};

        [[nodiscard]] bool callable() const { return alive.load() && (!hasContext || !context.isNull()); }
    };
    using Observers = std::vector<std::shared_ptr<Observer>>;

    QMutex mutex;
    // Starts at 1 because id 0 marks a token that holds nothing.
    quint64 nextId = 1;
    Observers observers; // in registration order

    quint64 add(const QString &name, QObject *context, std::function<void(const QVariantMap &)> handler)
    {
        auto observer = std::make_shared<Observer>();
        observer->name = name;
        observer->hasContext = context != nullptr;
        observer->context = context;
        observer->handler = std::move(handler);
        QMutexLocker lock(&mutex);
        observer->id = nextId++;
        observers.push_back(observer);
        return observer->id;
    }

    // The removed observers are handed back so that their handlers (and what
    // those captured, perhaps another token) are destroyed after the lock is
    // released.
    [[nodiscard]] Observers remove(quint64 id)
    {
        Observers removed;
        QMutexLocker lock(&mutex);
        for (auto it = observers.begin(); it != observers.end(); ++it) {
            // Clearing alive matters as well as erasing: a delivery under way may hold this
            // observer in its snapshot, which does not see the erase.
            if ((*it)->id == id) {
                (*it)->alive = false;
                removed.push_back(std::move(*it));
                observers.erase(it);
                break;
            }
        }
        return removed;
    }

    // The observers of `name` as they are now, dropping on the way those whose
    // context object is gone.
    [[nodiscard]] Observers snapshot(const QString &name, Observers &gone)
    {
        Observers matching;
        QMutexLocker lock(&mutex);
        for (auto it = observers.begin(); it != observers.end();) {
            // Checked before the name, so a post of one name also clears out dead observers of
            // other names.
            if (!(*it)->callable()) {
                (*it)->alive = false;
                gone.push_back(std::move(*it));
                it = observers.erase(it);
                continue;
            }
            if ((*it)->name == name)
                matching.push_back(*it);
            ++it;
        }
        return matching;
    }
};

ObservationToken::ObservationToken(std::weak_ptr<Registry> registry, quint64 id)
    : m_registry(std::move(registry))
    , m_id(id)
{ }

ObservationToken::~ObservationToken()
{
    reset();
}

ObservationToken::ObservationToken(ObservationToken &&other) noexcept
    : m_registry(std::exchange(other.m_registry, {}))
    , m_id(std::exchange(other.m_id, 0))
{ }

ObservationToken &ObservationToken::operator=(ObservationToken &&other) noexcept
{
    // Without this test, assigning a token to itself would remove its own observer.
    if (this != &other) {
        reset();
        m_registry = std::exchange(other.m_registry, {});
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void ObservationToken::reset()
{
    // Both members are emptied before the removal, so a repeated reset finds nothing to do.
    const std::shared_ptr<Registry> registry = std::exchange(m_registry, {}).lock();
    const quint64 id = std::exchange(m_id, 0);
    if (registry && id != 0)
        (void)registry->remove(id);
}

NotificationCenter::NotificationCenter()
    : m_registry(std::make_shared<Registry>())
{ }

NotificationCenter::~NotificationCenter() = default;

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const QString &name, const QVariantMap &userInfo)
{
    if (MainQueue::isMainThread()) {
        deliver(m_registry, name, userInfo);
        return;
    }
    // The weak reference keeps a queued post from prolonging the registry's life; if the centre is
    // gone by then, the post is dropped.
    MainQueue::async([registry = std::weak_ptr<Registry>(m_registry), name, userInfo] {
        if (const std::shared_ptr<Registry> alive = registry.lock())
            deliver(alive, name, userInfo);
    });
}

ObservationToken NotificationCenter::observe(
    const QString &name, QObject *context, std::function<void(const QVariantMap &)> handler)
{
    // Calling an empty std::function throws, so none is registered and the token returned is
    // empty.
    if (!handler)
        return {};
    return ObservationToken(m_registry, m_registry->add(name, context, std::move(handler)));
}

void NotificationCenter::deliver(
    const std::shared_ptr<Registry> &registry, const QString &name, const QVariantMap &userInfo)
{
    Registry::Observers gone;
    // The shared pointers keep a handler alive while it runs, even if it resets its own token. An
    // observer added during the delivery is not in this list and waits for the next post.
    const Registry::Observers observers = registry->snapshot(name, gone);
    for (const auto &observer : observers) {
        // An earlier observer may have removed this one (or destroyed its
        // context) during this very delivery.
        if (observer->callable())
            observer->handler(userInfo);
    }
}

} // namespace brevane
