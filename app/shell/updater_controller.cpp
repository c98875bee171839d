/*
 * Keeps the update settings in the user defaults and answers a manual check with a log line alone.
 * Updater asks the defaults at each read and holds no copy of a value; UpdaterController owns one
 * Updater and forwards checks to it.
 */
#include "app/shell/updater_controller.h"

#include "platform/defaults/user_defaults.h"
#include "platform/logging/logging.h"

namespace brevane {

Updater::Updater(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{ }

Updater::~Updater() = default;

bool Updater::automaticallyChecksForUpdates() const
{
    // A missing key means on, so it has to be told apart from a stored false.
    if (!m_defaults.contains(QString::fromLatin1(kAutomaticKey)))
        return true;
    return m_defaults.boolValue(QString::fromLatin1(kAutomaticKey));
}

void Updater::setAutomaticallyChecksForUpdates(bool value)
{
    // An unchanged value is skipped only once the key is stored. With no key the getter already
    // answers true, yet setting true still writes it and emits the signal, which makes the choice
    // explicit.
    if (value == automaticallyChecksForUpdates() && m_defaults.contains(QString::fromLatin1(kAutomaticKey)))
        return;
    m_defaults.setValue(QString::fromLatin1(kAutomaticKey), value);
    Q_EMIT automaticallyChecksForUpdatesChanged();
}

std::optional<QDateTime> Updater::lastUpdateCheckDate() const
{
    const std::optional<QString> stored = m_defaults.stringValue(QString::fromLatin1(kLastCheckKey));
    if (!stored)
        return std::nullopt;
    // Text that does not parse as an ISO date counts as no check at all, the same as a missing
    // key.
    QDateTime date = QDateTime::fromString(*stored, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

void Updater::checkForUpdates()
{
    qCInfo(lcShell).noquote() << QStringLiteral(
        "Brevane update: nothing checked; new versions come through the package manager");
}

UpdaterController::UpdaterController(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_updater(defaults)
{
    // The updater starts with its controller; there is nothing for it to schedule here.
    m_started = true;
    qCInfo(lcShell).noquote() << QStringLiteral(
        "Brevane update: no update service on this system; updates are not checked automatically");
}

UpdaterController::~UpdaterController() = default;

void UpdaterController::checkForUpdates()
{
    m_updater.checkForUpdates();
}

} // namespace brevane
