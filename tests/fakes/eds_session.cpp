/*
 * Runs a private dbus-daemon under a temporary home and reaches the desktop's calendar and task
 * list over it with libecal. The constructor writes the bus configuration, starts the daemon and
 * publishes its address in the environment; startService() then opens the two clients that the
 * create, modify and read calls depend on. The first failure of that setup stays in m_failure and
 * is handed back instead of a new attempt. stopService() overrides the service's activation before
 * ending its process, and the destructor drops the clients before the bus.
 */
#include "tests/fakes/eds_session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <libecal/libecal.h>

namespace brevane {

namespace {

// Takes ownership of `error`: the text is copied out before the GError is freed, so callers must
// not use the pointer again. A call that failed without setting an error still gets `fallback` as
// its reason.
QString takeMessage(GError *error, const char *fallback)
{
    if (!error)
        return QString::fromUtf8(fallback);
    const QString message = QString::fromUtf8(error->message);
    g_error_free(error);
    return message;
}

// Parses one iCalendar component and stores it through `client`. The component and the uid handed
// out by the call belong to this function and are released on success and failure alike.
QString createIn(ECalClient *client, const QByteArray &text)
{
    ICalComponent *component = i_cal_component_new_from_string(text.constData());
    if (!component)
        return QStringLiteral("not an item: ") + QString::fromUtf8(text);
    GError *error = nullptr;
    gchar *uid = nullptr;
    const bool created =
        e_cal_client_create_object_sync(client, component, E_CAL_OPERATION_FLAG_NONE, &uid, nullptr, &error);
    g_free(uid);
    g_object_unref(component);
    return created ? QString() : takeMessage(error, "not created");
}

// `mod` sets how far the change reaches: detach() passes THIS for a single occurrence,
// modifyTask() passes ALL for the whole item.
QString modifyIn(ECalClient *client, const QByteArray &text, ECalObjModType mod)
{
    ICalComponent *component = i_cal_component_new_from_string(text.constData());
    if (!component)
        return QStringLiteral("not an item: ") + QString::fromUtf8(text);
    GError *error = nullptr;
    const bool modified =
        e_cal_client_modify_object_sync(client, component, mod, E_CAL_OPERATION_FLAG_NONE, nullptr, &error);
    g_object_unref(component);
    return modified ? QString() : takeMessage(error, "not changed");
}

} // namespace

// Owns one reference to an open client, next to the uid of its source. `client` stays null when
// the source was found but did not open, so users test both the unique_ptr and this pointer.
struct EdsSession::Client
{
    ~Client()
    {
        if (client)
            g_object_unref(client);
    }

    ECalClient *client = nullptr;
    QString calendarId;
};

EdsSession::EdsSession(Start start)
    : m_bus(std::make_unique<QProcess>())
{
    // The session's own configuration, with a folder of services ahead of the
    // system's: what is put there replaces how the bus starts a service.
    QDir().mkpath(servicesFolder());
    QFile config(m_home.path() + QStringLiteral("/session-bus.conf"));
    if (!config.open(QIODevice::WriteOnly)
        || config.write(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>\n  <servicedir>"
               + servicesFolder().toUtf8()
               + "</servicedir>\n  <include>/usr/share/dbus-1/session.conf</include>\n</busconfig>\n")
            < 0) {
        m_failure = QStringLiteral("no bus configuration of its own");
        return;
    }
    config.close();
    m_bus->setStandardErrorFile(QProcess::nullDevice());
    // With --nofork the daemon stays the direct child of this QProcess, so the destructor's
    // terminate() reaches it. --print-address=1 sends the address to standard output, which is
    // read next.
    m_bus->start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1")});
    // Waits up to ten seconds for the address line. A daemon that does not start or exits early
    // leaves the address empty, which counts as no bus.
    const QByteArray address = m_bus->waitForReadyRead(10'000) ? m_bus->readLine().trimmed() : QByteArray();
    if (address.isEmpty()) {
        m_failure = QStringLiteral("no session bus of its own");
        return;
    }
    // Has to be set before GLib first connects to the session bus in this process, since that is
    // where it looks for the address.
    m_environment.set("DBUS_SESSION_BUS_ADDRESS", address);
    if (start == Start::withTheBus)
        (void)startService();
}

QString EdsSession::startService()
{
    // A failure is final, and while a client is held a second call only returns the empty string.
    if (!m_failure.isEmpty() || m_client)
        return m_failure;
    GError *error = nullptr;
    ESourceRegistry *registry = e_source_registry_new_sync(nullptr, &error);
    if (!registry) {
        m_failure = takeMessage(error, "the calendar service did not answer");
        return m_failure;
    }
    ESource *personal = e_source_registry_ref_builtin_calendar(registry);
    g_object_unref(registry);
    if (!personal) {
        m_failure = QStringLiteral("the calendar service has no personal calendar");
        return m_failure;
    }
    // Set before the connection attempt, so personalCalendarId() answers even when the calendar
    // does not open.
    m_client = std::make_unique<Client>();
    m_client->calendarId = QString::fromUtf8(e_source_get_uid(personal));
    // (guint32)-1: no wait for "connected", which would last the whole timeout.
    EClient *client =
        e_cal_client_connect_sync(personal, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, guint32(-1), nullptr, &error);
    g_object_unref(personal);
    if (!client) {
        m_failure = takeMessage(error, "the personal calendar did not open");
        return m_failure;
    }
    m_client->client = E_CAL_CLIENT(client);

    registry = e_source_registry_new_sync(nullptr, &error);
    ESource *taskList = registry ? e_source_registry_ref_builtin_task_list(registry) : nullptr;
    if (registry)
        g_object_unref(registry);
    if (!taskList) {
        g_clear_error(&error);
        m_failure = QStringLiteral("the calendar service has no personal task list");
        return m_failure;
    }
    m_tasks = std::make_unique<Client>();
    m_tasks->calendarId = QString::fromUtf8(e_source_get_uid(taskList));
    client =
        e_cal_client_connect_sync(taskList, E_CAL_CLIENT_SOURCE_TYPE_TASKS, guint32(-1), nullptr, &error);
    g_object_unref(taskList);
    if (!client) {
        m_failure = takeMessage(error, "the personal task list did not open");
        return m_failure;
    }
    m_tasks->client = E_CAL_CLIENT(client);
    return m_failure;
}

QString EdsSession::servicesFolder() const
{
    return m_home.path() + QStringLiteral("/bus-services");
}

QString EdsSession::stopService()
{
    m_client.reset();
    m_tasks.reset();
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    // Sends one call to the bus itself and returns the printed reply. A null string means that
    // dbus-send failed or did not end within 30 seconds.
    const auto bus = [&](const QStringList &call) {
        QProcess send;
        send.start(QStringLiteral("dbus-send"),
            QStringList {QStringLiteral("--bus=") + address, QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")}
                + call);
        return send.waitForFinished(30'000) && send.exitCode() == 0
            ? QString::fromUtf8(send.readAllStandardOutput())
            : QString();
    };
    const QString name = QStringLiteral("org.gnome.evolution.dataserver.Sources5");
    // A service that cannot start: nobody's call brings it back.
    QFile blocker(servicesFolder() + u'/' + name + QStringLiteral(".service"));
    if (!blocker.open(QIODevice::WriteOnly)
        || blocker.write("[D-BUS Service]\nName=" + name.toUtf8() + "\nExec=/bin/false\n") < 0)
        return QStringLiteral("could not write ") + blocker.fileName();
    blocker.close();
    // The bus must know the replacement before the process ends, or a call arriving in between
    // could start the service again from the system's file.
    if (bus({QStringLiteral("org.freedesktop.DBus.ReloadConfig")}).isNull())
        return QStringLiteral("the bus did not reload its configuration");
    const QString owner = bus({QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
        QStringLiteral("string:") + name});
    // The reply ends in a line such as "uint32 4321": the part after "uint32" is trimmed and read
    // as 4321. A failed call leaves no text and gives 0, which must not reach kill(), where 0
    // means the caller's own process group.
    const qint64 pid = owner.section(QStringLiteral("uint32"), 1).trimmed().toLongLong();
    if (pid <= 0 || ::kill(pid_t(pid), SIGTERM) != 0)
        return QStringLiteral("no process owns ") + name;
    // SIGTERM only asks the process to end, so its name is polled every 50 ms for up to a minute.
    // A failed query does not contain "boolean false" and so counts as still there.
    QDeadlineTimer deadline(60'000);
    while (!deadline.hasExpired()) {
        if (bus({QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:") + name})
                .contains(QStringLiteral("boolean false")))
            return {};
        QThread::msleep(50);
    }
    return name + QStringLiteral(" is still on the bus");
}

EdsSession::~EdsSession()
{
    m_client.reset();
    m_tasks.reset();
    // GLib ends a process whose session bus goes away (SIGTERM) unless told otherwise.
    if (GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_set_exit_on_close(bus, FALSE);
        g_object_unref(bus);
    }
    // The service's daemons leave with the bus.
    m_bus->terminate();
    (void)m_bus->waitForFinished(10'000);
}

QString EdsSession::failure() const
{
    return m_failure;
}

QString EdsSession::personalCalendarId() const
{
    return m_client ? m_client->calendarId : QString();
}

QString EdsSession::create(const QByteArray &vevent)
{
    if (!m_client || !m_client->client)
        return m_failure;
    return createIn(m_client->client, vevent);
}

QString EdsSession::detach(const QByteArray &vevent)
{
    if (!m_client || !m_client->client)
        return m_failure;
    return modifyIn(m_client->client, vevent, E_CAL_OBJ_MOD_THIS);
}

QString EdsSession::personalTaskListId() const
{
    return m_tasks ? m_tasks->calendarId : QString();
}

QString EdsSession::createTask(const QByteArray &vtodo)
{
    if (!m_tasks || !m_tasks->client)
        return m_failure;
    return createIn(m_tasks->client, vtodo);
}

QString EdsSession::modifyTask(const QByteArray &vtodo)
{
    if (!m_tasks || !m_tasks->client)
        return m_failure;
    return modifyIn(m_tasks->client, vtodo, E_CAL_OBJ_MOD_ALL);
}

// The null recurrence id asks for the item itself, not one occurrence. Errors are cleared unread,
// so a failed lookup of another kind gives empty bytes too.
QByteArray EdsSession::task(const QByteArray &uid)
{
    if (!m_tasks || !m_tasks->client)
        return {};
    ICalComponent *component = nullptr;
    GError *error = nullptr;
    if (!e_cal_client_get_object_sync(
            m_tasks->client, uid.constData(), nullptr, &component, nullptr, &error)) {
        g_clear_error(&error);
        return {};
    }
    gchar *text = i_cal_component_as_ical_string(component);
    QByteArray bytes(text);
    g_free(text);
    g_object_unref(component);
    return bytes;
}

} // namespace brevane
