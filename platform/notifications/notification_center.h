#pragma once

#include <QString>
#include <QVariantMap>
#include <QtGlobal>

#include <functional>
#include <memory>

class QObject;

namespace brevane {

class NotificationCenter;

// Keeps one observer registered for as long as it lives. Move-only; destroying
// it (or reset()) removes the observer, after which it is never called again,
// also not by a delivery already under way on the main thread. A default-made
// token holds nothing. It may outlive its centre.
class ObservationToken
{
public:
    ObservationToken() = default;
    ~ObservationToken();
    ObservationToken(ObservationToken &&other) noexcept;
    ObservationToken &operator=(ObservationToken &&other) noexcept;
    ObservationToken(const ObservationToken &) = delete;
    ObservationToken &operator=(const ObservationToken &) = delete;

    // Removes the observer now.
    void reset();

private:
    friend class NotificationCenter;
    struct Registry;
    ObservationToken(std::weak_ptr<Registry> registry, quint64 id);

    std::weak_ptr<Registry> m_registry;
    quint64 m_id = 0;
};

// In-process notifications by name ("BrevaneFocusChanged",
// "BrevaneVIPChanged", ...) with an optional user-info dictionary. Observers
// always run on the main thread, in the order they were registered. A post
// made on the main thread is delivered before post() returns (to the
// observers registered when the delivery starts); a post from another thread
// is queued to the main thread and delivered there to the observers
// registered when it arrives. Posting, observing and removing are
// thread-safe; observers normally register and go away on the main thread (a
// removal made on another thread while a delivery runs may still see that one
// call).
class NotificationCenter
{
public:
    NotificationCenter();
    ~NotificationCenter();
    Q_DISABLE_COPY_MOVE(NotificationCenter)

    // The process-wide centre.
    [[nodiscard]] static NotificationCenter &defaultCenter();

    void post(const QString &name, const QVariantMap &userInfo = {});

    // Calls `handler` for every later post of `name` until the token is gone,
    // or until `context` (when not null) is destroyed. `context` should live
    // on the main thread.
    [[nodiscard]] ObservationToken observe(
        const QString &name, QObject *context, std::function<void(const QVariantMap &)> handler);

private:
    using Registry = ObservationToken::Registry;
    static void deliver(
        const std::shared_ptr<Registry> &registry, const QString &name, const QVariantMap &userInfo);

    std::shared_ptr<Registry> m_registry;
};

} // namespace brevane
