#pragma once

#include <QDBusConnection>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace brevane {

// Held by every test that runs a real application (it listens on the local API's fixed port and keeps
// its token in the session's keyring) or touches that token item itself: one such test at a time.
inline const QString kLocalApiLock = QStringLiteral("com.brevane.test.LocalApiLock");
// Held by every test that owns the Focus filter service's name, the real application included.
inline const QString kFocusFilterLock = QStringLiteral("com.brevane.test.FocusFilterLock");

// A lock shared by every test process on one session bus, held as a queued bus name. Tests that
// own a fixed well-known name (the Focus filter service, say) take it first, since CTest runs test
// processes side by side on the one private bus of the harness. Released when destroyed, or by the
// bus when the process dies. Construct on the main thread.
class SessionBusLock
{
public:
    // Waits up to `timeoutMs` for the name; acquired() says whether it came.
    // Several tests that start the application may queue for a name, each holding it for a
    // minute or more on a busy machine: the wait stays inside CTest's 300 s per test.
    explicit SessionBusLock(const QString &name, int timeoutMs = 180000);
    ~SessionBusLock();
    Q_DISABLE_COPY_MOVE(SessionBusLock)

    [[nodiscard]] bool acquired() const { return m_acquired; }

private:
    const QString m_name;
    const QString m_connectionName;
    QDBusConnection m_connection;
    bool m_acquired = false;
};

// Held by every test that runs the real application, which listens on the local API's port and
// publishes the Focus filter service: both locks, taken in the same order by all such tests (the
// second only once the first is held).
class RealApplicationLocks
{
public:
    RealApplicationLocks()
    {
        if (m_api.acquired())
            m_focusFilter.emplace(kFocusFilterLock);
    }
    Q_DISABLE_COPY_MOVE(RealApplicationLocks)

    [[nodiscard]] bool acquired() const
    {
        return m_api.acquired() && m_focusFilter && m_focusFilter->acquired();
    }

private:
    SessionBusLock m_api {kLocalApiLock};
    std::optional<SessionBusLock> m_focusFilter;
};

} // namespace brevane
