#pragma once

#include "tests/fakes/scoped_environment.h"
#include "tests/fakes/temp_home.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QProcess;

namespace brevane {

// A session bus of its own with a temporary home, on which the desktop's
// calendar service is activated on first use: the service writes its files
// under that home, never into the real one. Events are written through the
// service's own client library, as a calendar program would.
//
// One per test process, made on the main thread before anything connects to
// the session bus: GLib keeps its first session bus connection for the life
// of the process.
class EdsSession
{
public:
    // Whether the service is activated with the bus or only by startService(),
    // for what the session's programs do before the service is there.
    enum class Start { withTheBus, later };

    explicit EdsSession(Start start = Start::withTheBus);
    ~EdsSession();
    Q_DISABLE_COPY_MOVE(EdsSession)

    // Activates the service and opens its personal calendar and task list;
    // returns failure().
    QString startService();
    // Ends the service's sources registry, as when the desktop's service is
    // stopped, and keeps the bus from starting it again; returns why it is
    // still there, empty once its name is gone.
    [[nodiscard]] QString stopService();

    // Why the bus or the service's personal calendar could not be reached;
    // empty when both answer.
    [[nodiscard]] QString failure() const;
    // The service's built-in personal calendar.
    [[nodiscard]] QString personalCalendarId() const;

    // Each returns why the write failed; empty on success.
    [[nodiscard]] QString create(const QByteArray &vevent);
    // Changes one occurrence of a stored series on its own ("this occurrence
    // only"): kept with the series under its RECURRENCE-ID.
    [[nodiscard]] QString detach(const QByteArray &vevent);

    // The service's built-in personal task list, and its tasks written and
    // read as a task program would.
    [[nodiscard]] QString personalTaskListId() const;
    [[nodiscard]] QString createTask(const QByteArray &vtodo);
    [[nodiscard]] QString modifyTask(const QByteArray &vtodo);
    // The stored task's iCalendar text; empty when there is none.
    [[nodiscard]] QByteArray task(const QByteArray &uid);

private:
    struct Client;

    [[nodiscard]] QString servicesFolder() const;

    TempHome m_home;
    ScopedEnvironment m_environment;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<Client> m_client;
    std::unique_ptr<Client> m_tasks;
    QString m_failure;
};

} // namespace brevane
