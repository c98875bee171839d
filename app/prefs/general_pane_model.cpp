/*
 * Answers the General pane's questions by asking the services in the Preferences inputs afresh on
 * each read, with nothing cached here. Those inputs may be absent, so the getters check before use
 * and fall back to false, an empty value or a plainer text. Changes are relayed as four signals,
 * each covering a group of properties; the login one is raised by setLaunchAtLogin() itself. The
 * connections made at construction are kept so that the destructor can cut them.
 */
#include "app/prefs/general_pane_model.h"

#include "app/cards/history_store.h"
#include "app/cards/settings_model.h"
#include "app/prefs/about_pane_model.h"
#include "app/prefs/preferences_model.h"
#include "app/surface/display_prefs.h"
#include "core/prefs/general_texts.h"
#include "platform/dispatch/scheduler.h"
#include "platform/login/login_services.h"
#include "platform/screens/screens.h"
#include "platform/screens/window_utilities.h"

#include <QDir>

namespace brevane {

using namespace Qt::StringLiterals;

GeneralPaneModel::GeneralPaneModel(PreferencesModel &prefs, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs)
{
    const PreferencesModel::Inputs &inputs = prefs.inputs();
    if (inputs.settings) {
        // Opening mode and delay share one signal because the help text and whether peeking
        // applies depend on both.
        m_connections.push_back(connect(
            inputs.settings, &SettingsModel::openModeChanged, this, &GeneralPaneModel::openingChanged));
        m_connections.push_back(connect(
            inputs.settings, &SettingsModel::hoverDelayChanged, this, &GeneralPaneModel::openingChanged));
    }
    // Screens attached, removed or rearranged while the window is open.
    if (inputs.screens) {
        for (auto signal : {&Screens::screenAdded, &Screens::screenRemoved, &Screens::screenChanged})
            m_connections.push_back(
                connect(inputs.screens, signal, this, &GeneralPaneModel::displaysChanged));
    }
    if (inputs.displayPrefs)
        m_connections.push_back(connect(
            inputs.displayPrefs, &DisplayPrefs::stylesChanged, this, &GeneralPaneModel::displaysChanged));
    // The updater is used through QObject alone, so its signal is connected by name and its
    // properties are read by name. A misspelt name would still compile and show up only at run
    // time.
    if (inputs.updater)
        m_connections.push_back(connect(
            inputs.updater, SIGNAL(lastUpdateCheckDateChanged()), this, SIGNAL(updateStatusChanged())));
}

GeneralPaneModel::~GeneralPaneModel()
{
    // Cut here, while this object is still whole, rather than left to the QObject destructor that
    // runs after it.
    for (const QMetaObject::Connection &connection : m_connections)
        disconnect(connection);
}

bool GeneralPaneModel::launchAtLoginAvailable() const
{
    return m_prefs.inputs().loginServices && m_prefs.inputs().setLaunchAtLogin;
}

bool GeneralPaneModel::launchAtLogin() const
{
    LoginServices *services = m_prefs.inputs().loginServices;
    return services
        && (services->unitStatus() == LoginServiceStatus::enabled
            || services->loginItemStatus() == LoginServiceStatus::enabled);
}

void GeneralPaneModel::setLaunchAtLogin(bool enabled)
{
    // Without the setter nothing is switched, yet the signal below still goes out, so a toggle
    // that already flipped returns to the real state.
    if (m_prefs.inputs().setLaunchAtLogin)
        m_prefs.inputs().setLaunchAtLogin(enabled);
    // Whatever the services report after the attempt is what shows.
    Q_EMIT loginChanged();
}

bool GeneralPaneModel::loginItemUnsupervised() const
{
    LoginServices *services = m_prefs.inputs().loginServices;
    if (!services || services->loginItemStatus() != LoginServiceStatus::enabled)
        return false;
    // Without a user manager no switching installs the unit: nothing to repair.
    const LoginServiceStatus unit = services->unitStatus();
    // The entry is known to be enabled by now. An enabled unit means systemd already looks after
    // Brevane, so just the remaining statuses give true.
    return unit != LoginServiceStatus::enabled && unit != LoginServiceStatus::notFound;
}

QString GeneralPaneModel::startupNote() const
{
    LoginServices *services = m_prefs.inputs().loginServices;
    if (services && services->unitStatus() == LoginServiceStatus::notFound) {
        QString entry = autostartEntryPath();
        const QString home = QDir::homePath();
        // The slash keeps out a neighbour with the same beginning: with home /home/me, /home/me/x
        // becomes ~/x, while /home/mel/x stays as it is.
        if (entry.startsWith(home + u'/'))
            entry.replace(0, home.size(), u"~"_s);
        return u"This session has no systemd user manager, so Brevane starts at login from an autostart "
               u"entry (%1). If it crashes it stays closed until you open it again."_s.arg(entry);
    }
    return u"Managed by systemd, as the brevane.service user unit, which opens Brevane again if it crashes."_s;
}

QVariantList GeneralPaneModel::displays() const
{
    const PreferencesModel::Inputs &inputs = m_prefs.inputs();
    QVariantList list;
    if (!inputs.screens || !inputs.displayPrefs)
        return list;
    for (const Screen &screen : inputs.screens->screens()) {
        list.append(QVariantMap {
            {u"key"_s, DisplayPrefs::key(screen)},
            {u"name"_s, screen.name},
            {u"label"_s, GeneralTexts::displayLabel(screen.name, screen.hasNotch())},
            {u"style"_s, rawValue(inputs.displayPrefs->style(screen))},
        });
    }
    return list;
}

void GeneralPaneModel::setDisplayStyle(const QString &name, const QString &style)
{
    const PreferencesModel::Inputs &inputs = m_prefs.inputs();
    // The style is parsed before anything is touched, so an unknown value changes nothing. Nor
    // does the name of a screen that has just been unplugged, as the lookup below then finds none.
    const std::optional<SurfaceStyle> known = surfaceStyleFromRawValue(style);
    if (!inputs.screens || !inputs.displayPrefs || !known)
        return;
    if (const std::optional<Screen> screen = inputs.screens->screen(name))
        inputs.displayPrefs->setStyle(*known, *screen);
}

bool GeneralPaneModel::peekApplies() const
{
    const SettingsModel *settings = m_prefs.settings();
    return settings && GeneralTexts::peekApplies(settings->openMode(), settings->hoverDelay());
}

QString GeneralPaneModel::openModeHelp() const
{
    const SettingsModel *settings = m_prefs.settings();
    return settings ? GeneralTexts::openModeHelp(settings->openMode(), settings->hoverDelay()) : QString();
}

QString GeneralPaneModel::delayText() const
{
    const SettingsModel *settings = m_prefs.settings();
    return settings ? GeneralTexts::delayValueText(settings->hoverDelay()) : QString();
}

QString GeneralPaneModel::delayAccessibleValue() const
{
    const SettingsModel *settings = m_prefs.settings();
    return settings ? GeneralTexts::delayAccessibleValue(settings->hoverDelay()) : QString();
}

QString GeneralPaneModel::keepHistoryNote()
{
    return GeneralTexts::keepHistoryNote(int(HistoryStore::kLimit));
}

QString GeneralPaneModel::updateStatusLine() const
{
    const PreferencesModel::Inputs &inputs = m_prefs.inputs();
    std::optional<QDateTime> last;
    // A missing or unreadable date turns into an invalid QDateTime, and last then stays empty
    // instead of carrying a bogus time.
    if (inputs.updater) {
        const QDateTime stored = inputs.updater->property("lastUpdateCheckDate").toDateTime();
        if (stored.isValid())
            last = stored;
    }
    // The scheduler's own time is preferred; without one the system clock in UTC stands in.
    const QDateTime now = inputs.scheduler ? inputs.scheduler->now() : QDateTime::currentDateTimeUtc();
    const QString version = AboutPaneModel::versionString();
    // A date stored by an earlier build that recorded checks it never made is not told as one.
    if (!canCheckForUpdates())
        return GeneralTexts::packageManagedStatusLine(version);
    return GeneralTexts::updateStatusLine(version, last, now);
}

bool GeneralPaneModel::hideFromCaptureAvailable()
{
    return WindowUtilities::canHideFromCapture();
}

bool GeneralPaneModel::canCheckForUpdates() const
{
    const QObject *updater = m_prefs.inputs().updater;
    // A service without that property gives an invalid value, which toBool() turns into false.
    return updater && updater->property("canCheckForUpdates").toBool();
}

void GeneralPaneModel::checkForUpdates() const
{
    // Both conditions are checked again at the call, so invoking this without a service or an
    // action does nothing.
    if (canCheckForUpdates() && m_prefs.inputs().checkForUpdates)
        m_prefs.inputs().checkForUpdates();
}

} // namespace brevane
