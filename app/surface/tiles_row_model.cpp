/*
 * Answers the row's property reads from the two models at the moment of the read, with TilesRow
 * choosing the words and symbols. No result is kept, so a binding refreshes only when one of two
 * relayed signals fires: triageChanged for the mode and Focus texts, batteryReadingChanged for the
 * battery values. The setters rewire those relays whenever a model is swapped. Requests to open
 * something travel the other way, through the settings' notification centre, so they do nothing
 * until settings are set.
 */
#include "app/surface/tiles_row_model.h"

#include "app/cards/settings_model.h"
#include "app/media/battery_model.h"
#include "core/surface/tiles_row.h"
#include "platform/notifications/notification_center.h"

#include <QLocale>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

// Qt's forms of the patterns "EEEE, MMMM d" and "EEE, MMM d". No locale is
// fixed: names come in the user's language.
constexpr QStringView kLongDateFormat = u"dddd, MMMM d";
constexpr QStringView kShortDateFormat = u"ddd, MMM d";

} // namespace

TilesRowModel::TilesRowModel(QObject *parent)
    : QObject(parent)
{ }

TilesRowModel::~TilesRowModel() = default;

QObject *TilesRowModel::settings() const
{
    return m_settings;
}

void TilesRowModel::setSettings(QObject *settings)
{
    // An object of another type casts to null and so clears the current model; if there was none,
    // the early return emits nothing.
    auto *model = qobject_cast<SettingsModel *>(settings);
    if (model == m_settings)
        return;
    // Without this the replaced model would go on triggering triageChanged and
    // batteryReadingChanged here.
    for (const QMetaObject::Connection &connection : std::as_const(m_settingsConnections))
        disconnect(connection);
    m_settingsConnections.clear();
    m_settings = model;
    if (model) {
        for (auto signal : {&SettingsModel::modeChanged, &SettingsModel::modeSourceChanged,
                 &SettingsModel::focusLabelChanged})
            m_settingsConnections.append(connect(model, signal, this, &TilesRowModel::triageChanged));
        // The switch lives in the settings but decides batteryShown, so it is relayed as a battery
        // change, not a triage one.
        m_settingsConnections.append(
            connect(model, &SettingsModel::showBatteryChanged, this, &TilesRowModel::batteryReadingChanged));
    }
    // Emitted last, so a binding that reads back at once sees the new model; both dependent groups
    // follow because each reads the settings.
    Q_EMIT settingsChanged();
    Q_EMIT triageChanged();
    Q_EMIT batteryReadingChanged();
}

QObject *TilesRowModel::battery() const
{
    return m_battery;
}

void TilesRowModel::setBattery(QObject *battery)
{
    auto *model = qobject_cast<BatteryModel *>(battery);
    if (model == m_battery)
        return;
    // On the first call the handle is still empty, and disconnecting it does nothing.
    disconnect(m_batteryConnection);
    m_battery = model;
    if (model)
        m_batteryConnection =
            connect(model, &BatteryModel::infoChanged, this, &TilesRowModel::batteryReadingChanged);
    Q_EMIT batteryChanged();
    Q_EMIT batteryReadingChanged();
}

QString TilesRowModel::modeText() const
{
    return TilesRow::modeText(m_settings ? m_settings->mode() : TriageMode::everything);
}

QString TilesRowModel::focusSuffix() const
{
    if (!m_settings)
        return {};
    const std::optional<QString> name =
        TilesRow::focusName(m_settings->modeSource(), m_settings->focusLabel());
    return name ? TilesRow::focusSuffix(*name) : QString();
}

QString TilesRowModel::triageAccessibilityLabel() const
{
    if (!m_settings)
        return TilesRow::triageAccessibilityLabel(TriageMode::everything, std::nullopt);
    return TilesRow::triageAccessibilityLabel(
        m_settings->mode(), TilesRow::focusName(m_settings->modeSource(), m_settings->focusLabel()));
}

bool TilesRowModel::batteryShown() const
{
    // Only this getter heeds the setting; the other battery getters answer whenever there is a
    // reading.
    return m_settings && m_settings->showBattery() && m_battery && m_battery->info().has_value();
}

bool TilesRowModel::batteryCharging() const
{
    return m_battery && m_battery->info() && m_battery->info()->charging;
}

QString TilesRowModel::batterySymbol() const
{
    if (!m_battery || !m_battery->info())
        return {};
    return TilesRow::batterySymbol(m_battery->info()->percent, m_battery->info()->charging);
}

QString TilesRowModel::batteryText() const
{
    if (!m_battery || !m_battery->info())
        return {};
    return TilesRow::batteryText(m_battery->info()->percent);
}

QString TilesRowModel::batteryAccessibilityLabel() const
{
    if (!m_battery || !m_battery->info())
        return {};
    return TilesRow::batteryAccessibilityLabel(m_battery->info()->percent, m_battery->info()->charging);
}

QString TilesRowModel::longDate(const QDateTime &date)
{
    // The day is taken after conversion to local time: 23:30 UTC on December 16 is already
    // December 17 at UTC+2.
    return QLocale::system().toString(date.toLocalTime().date(), kLongDateFormat);
}

QString TilesRowModel::shortDate(const QDateTime &date)
{
    return QLocale::system().toString(date.toLocalTime().date(), kShortDateFormat);
}

void TilesRowModel::openTriage()
{
    if (!m_settings)
        return;
    // Written first: Preferences reads the pane as the notification arrives.
    m_settings->setRequestedPrefsPane(u"triage"_s);
    post(u"BrevaneOpenPreferences"_s);
}

void TilesRowModel::openBattery()
{
    post(u"BrevaneOpenBattery"_s);
}

void TilesRowModel::openPreferences()
{
    // The same notification as openTriage() posts, but the requested pane is left untouched.
    post(u"BrevaneOpenPreferences"_s);
}

void TilesRowModel::post(const QString &name)
{
    if (m_settings)
        m_settings->notifications().post(name);
}

} // namespace brevane
