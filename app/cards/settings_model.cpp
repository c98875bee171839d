#include "app/cards/settings_model.h"

#include "core/cards/focus_glyph.h"
#include "platform/notifications/notification_center.h"

#include <QMetaType>

#include <algorithm>
#include <limits>

namespace brevane {
namespace {

// The old on/off Focus switch, read once to migrate to "triageMode"; it has no property.
const QString kLegacyFocusModeKey = QStringLiteral("focusMode");
const QString kTriageModeKey = QStringLiteral("triageMode");
const QString kFocusIconsKey = QStringLiteral("focusIcons");

int clampedInt(qint64 value)
{
    return static_cast<int>(
        std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The stored forms: numbers keep their kind, lists and the dictionary are written as objects.
QVariant stored(bool value)
{
    return value;
}
QVariant stored(int value)
{
    return qint64(value);
}
QVariant stored(double value)
{
    return value;
}
QVariant stored(const QString &value)
{
    return value;
}
QVariant stored(const QStringList &value)
{
    return value;
}
QVariant stored(const QMap<QString, QString> &value)
{
    QVariantMap map;
    for (auto it = value.cbegin(); it != value.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// A dictionary whose every value is a string; none for any other shape.
std::optional<QMap<QString, QString>> stringDictionary(const QVariantMap &map)
{
    QMap<QString, QString> result;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            return std::nullopt;
        result.insert(it.key(), it.value().toString());
    }
    return result;
}

std::optional<QString> optionalText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    return value.toString();
}

QVariant variant(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace

SettingsModel::SettingsModel(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    registerDefaults();
    readStoredSettings();
    readMode();
}

SettingsModel::~SettingsModel() = default;

void SettingsModel::registerDefaults()
{
    // Registered defaults answer for keys never set and are never written. The legacy "focusMode"
    // is registered too, so the migration reads false for a store that never had it.
    m_defaults.registerDefaults({
        {QStringLiteral("showNowPlaying"), true},
        {QStringLiteral("showLyrics"), true},
        {QStringLiteral("showCalendar"), true},
        {QStringLiteral("calendarView"), QStringLiteral("today")},
        {QStringLiteral("showReminders"), false},
        {QStringLiteral("showTimer"), true},
        {QStringLiteral("pomodoroWorkMinutes"), qint64(25)},
        {QStringLiteral("pomodoroShortBreakMinutes"), qint64(5)},
        {QStringLiteral("pomodoroLongBreakMinutes"), qint64(15)},
        {QStringLiteral("remindersShowAll"), false},
        {QStringLiteral("openMode"), QStringLiteral("hover")},
        {QStringLiteral("hoverDelay"), 0.25},
        {QStringLiteral("peekNowPlaying"), true},
        {QStringLiteral("meetingAlerts"), true},
        {QStringLiteral("showShelf"), true},
        {QStringLiteral("showBattery"), true},
        {QStringLiteral("batteryAlerts"), true},
        {QStringLiteral("batteryWarnLevel"), qint64(15)},
        {QStringLiteral("batteryCriticalLevel"), qint64(5)},
        {QStringLiteral("batteryFullAlert"), false},
        {QStringLiteral("batteryTempAlert"), qint64(0)},
        {QStringLiteral("showCardsInNotch"), true},
        {QStringLiteral("liveActivityMusic"), true},
        {QStringLiteral("liveActivityVIP"), true},
        {QStringLiteral("liveActivityMeeting"), true},
        {QStringLiteral("liveActivityTimer"), true},
        {QStringLiteral("mirrorNotifications"), false},
        {QStringLiteral("showCardsInCenter"), false},
        {QStringLiteral("cardSounds"), true},
        {QStringLiteral("soundVIP"), true},
        {QStringLiteral("soundUrgent"), true},
        {QStringLiteral("soundOTP"), false},
        {QStringLiteral("soundMeeting"), true},
        {QStringLiteral("soundAgent"), true},
        {QStringLiteral("soundTimer"), true},
        {QStringLiteral("hideFromCapture"), true},
        {QStringLiteral("edgeFlash"), true},
        {QStringLiteral("showOTP"), true},
        {QStringLiteral("autoCopyOTP"), false},
        {QStringLiteral("keepHistory"), true},
        {QStringLiteral("sendCrashReports"), false},
        {QStringLiteral("menuBarIcon"), QStringLiteral("signal")},
        {QStringLiteral("emailOpenTarget"), QStringLiteral("gmail")},
        {kLegacyFocusModeKey, false},
    });
}

void SettingsModel::readStoredSettings()
{
    m_showNowPlaying = m_defaults.boolValue(QStringLiteral("showNowPlaying"));
    m_showLyrics = m_defaults.boolValue(QStringLiteral("showLyrics"));
    m_showCalendar = m_defaults.boolValue(QStringLiteral("showCalendar"));
    m_calendarView = m_defaults.stringValue(QStringLiteral("calendarView")).value_or(QStringLiteral("today"));
    m_showReminders = m_defaults.boolValue(QStringLiteral("showReminders"));
    m_showTimer = m_defaults.boolValue(QStringLiteral("showTimer"));
    m_pomodoroWork = clampedInt(m_defaults.integerValue(QStringLiteral("pomodoroWorkMinutes")));
    m_pomodoroShortBreak = clampedInt(m_defaults.integerValue(QStringLiteral("pomodoroShortBreakMinutes")));
    m_pomodoroLongBreak = clampedInt(m_defaults.integerValue(QStringLiteral("pomodoroLongBreakMinutes")));
    m_remindersShowAll = m_defaults.boolValue(QStringLiteral("remindersShowAll"));
    m_openMode = m_defaults.stringValue(QStringLiteral("openMode")).value_or(QStringLiteral("hover"));
    m_hoverDelay = m_defaults.doubleValue(QStringLiteral("hoverDelay"));
    m_peekNowPlaying = m_defaults.boolValue(QStringLiteral("peekNowPlaying"));
    m_meetingAlerts = m_defaults.boolValue(QStringLiteral("meetingAlerts"));
    m_showShelf = m_defaults.boolValue(QStringLiteral("showShelf"));
    m_showBattery = m_defaults.boolValue(QStringLiteral("showBattery"));
    m_batteryAlerts = m_defaults.boolValue(QStringLiteral("batteryAlerts"));
    m_batteryWarnLevel = clampedInt(m_defaults.integerValue(QStringLiteral("batteryWarnLevel")));
    m_batteryCriticalLevel = clampedInt(m_defaults.integerValue(QStringLiteral("batteryCriticalLevel")));
    m_batteryFullAlert = m_defaults.boolValue(QStringLiteral("batteryFullAlert"));
    m_batteryTempAlert = clampedInt(m_defaults.integerValue(QStringLiteral("batteryTempAlert")));
    m_showCardsInNotch = m_defaults.boolValue(QStringLiteral("showCardsInNotch"));
    m_liveMusic = m_defaults.boolValue(QStringLiteral("liveActivityMusic"));
    m_liveVIP = m_defaults.boolValue(QStringLiteral("liveActivityVIP"));
    m_liveMeeting = m_defaults.boolValue(QStringLiteral("liveActivityMeeting"));
    m_liveTimer = m_defaults.boolValue(QStringLiteral("liveActivityTimer"));
    m_mirrorVIPNames = m_defaults.stringArray(QStringLiteral("mirrorVIPNames")).value_or(QStringList());
    m_mirrorNotifications = m_defaults.boolValue(QStringLiteral("mirrorNotifications"));
    m_showCardsInCenter = m_defaults.boolValue(QStringLiteral("showCardsInCenter"));
    m_cardSounds = m_defaults.boolValue(QStringLiteral("cardSounds"));
    m_soundVIP = m_defaults.boolValue(QStringLiteral("soundVIP"));
    m_soundUrgent = m_defaults.boolValue(QStringLiteral("soundUrgent"));
    m_soundOTP = m_defaults.boolValue(QStringLiteral("soundOTP"));
    m_soundMeeting = m_defaults.boolValue(QStringLiteral("soundMeeting"));
    m_soundAgent = m_defaults.boolValue(QStringLiteral("soundAgent"));
    m_soundTimer = m_defaults.boolValue(QStringLiteral("soundTimer"));
    m_hideFromCapture = m_defaults.boolValue(QStringLiteral("hideFromCapture"));
    m_edgeFlash = m_defaults.boolValue(QStringLiteral("edgeFlash"));
    m_showOTP = m_defaults.boolValue(QStringLiteral("showOTP"));
    m_autoCopyOTP = m_defaults.boolValue(QStringLiteral("autoCopyOTP"));
    m_keepHistory = m_defaults.boolValue(QStringLiteral("keepHistory"));
    m_sendCrashReports = m_defaults.boolValue(QStringLiteral("sendCrashReports"));
    m_menuBarIcon = m_defaults.stringValue(QStringLiteral("menuBarIcon")).value_or(QStringLiteral("signal"));
    m_emailOpenTarget =
        m_defaults.stringValue(QStringLiteral("emailOpenTarget")).value_or(QStringLiteral("gmail"));
    m_knownFocusLabels = m_defaults.stringArray(QStringLiteral("knownFocusLabels")).value_or(QStringList());
    if (const auto map = m_defaults.dictionary(kFocusIconsKey))
        m_focusIcons = stringDictionary(*map).value_or(QMap<QString, QString>());
}

void SettingsModel::readMode()
{
    if (const auto raw = m_defaults.stringValue(kTriageModeKey)) {
        if (const auto mode = triageModeFromRawValue(*raw)) {
            m_mode = *mode;
            return;
        }
    }
    // No mode stored (or one this version does not know): the old switch decides, once, and the
    // result is stored so the next start reads it directly. "focusMode" stays for older versions.
    m_mode = m_defaults.boolValue(kLegacyFocusModeKey) ? TriageMode::triage : TriageMode::everything;
    m_defaults.setValue(kTriageModeKey, rawValue(m_mode));
}

template<typename T>
void SettingsModel::assignPersisted(
    T &member, const T &value, const QString &key, void (SettingsModel::*changed)())
{
    const bool differs = !(member == value);
    member = value;
    if (differs)
        Q_EMIT(this->*changed)();
    // The member, not `value`: a receiver of the signal may have assigned again, and the store must
    // end with what the property holds.
    m_defaults.setValue(key, stored(member));
}

template<typename T>
void SettingsModel::assignTransient(T &member, const T &value, void (SettingsModel::*changed)())
{
    if (member == value)
        return;
    member = value;
    Q_EMIT(this->*changed)();
}

void SettingsModel::setShowNowPlaying(bool value)
{
    assignPersisted(
        m_showNowPlaying, value, QStringLiteral("showNowPlaying"), &SettingsModel::showNowPlayingChanged);
}

void SettingsModel::setShowLyrics(bool value)
{
    assignPersisted(m_showLyrics, value, QStringLiteral("showLyrics"), &SettingsModel::showLyricsChanged);
}

void SettingsModel::setShowCalendar(bool value)
{
    assignPersisted(
        m_showCalendar, value, QStringLiteral("showCalendar"), &SettingsModel::showCalendarChanged);
}

void SettingsModel::setCalendarView(const QString &value)
{
    assignPersisted(
        m_calendarView, value, QStringLiteral("calendarView"), &SettingsModel::calendarViewChanged);
}

void SettingsModel::setShowReminders(bool value)
{
    assignPersisted(
        m_showReminders, value, QStringLiteral("showReminders"), &SettingsModel::showRemindersChanged);
}

void SettingsModel::setShowTimer(bool value)
{
    assignPersisted(m_showTimer, value, QStringLiteral("showTimer"), &SettingsModel::showTimerChanged);
}

void SettingsModel::setPomodoroWork(int value)
{
    assignPersisted(
        m_pomodoroWork, value, QStringLiteral("pomodoroWorkMinutes"), &SettingsModel::pomodoroWorkChanged);
}

void SettingsModel::setPomodoroShortBreak(int value)
{
    assignPersisted(m_pomodoroShortBreak, value, QStringLiteral("pomodoroShortBreakMinutes"),
        &SettingsModel::pomodoroShortBreakChanged);
}

void SettingsModel::setPomodoroLongBreak(int value)
{
    assignPersisted(m_pomodoroLongBreak, value, QStringLiteral("pomodoroLongBreakMinutes"),
        &SettingsModel::pomodoroLongBreakChanged);
}

void SettingsModel::setRemindersShowAll(bool value)
{
    assignPersisted(m_remindersShowAll, value, QStringLiteral("remindersShowAll"),
        &SettingsModel::remindersShowAllChanged);
}

void SettingsModel::setOpenMode(const QString &value)
{
    assignPersisted(m_openMode, value, QStringLiteral("openMode"), &SettingsModel::openModeChanged);
}

void SettingsModel::setHoverDelay(double value)
{
    assignPersisted(m_hoverDelay, value, QStringLiteral("hoverDelay"), &SettingsModel::hoverDelayChanged);
}

void SettingsModel::setPeekNowPlaying(bool value)
{
    assignPersisted(
        m_peekNowPlaying, value, QStringLiteral("peekNowPlaying"), &SettingsModel::peekNowPlayingChanged);
}

void SettingsModel::setMeetingAlerts(bool value)
{
    assignPersisted(
        m_meetingAlerts, value, QStringLiteral("meetingAlerts"), &SettingsModel::meetingAlertsChanged);
}

void SettingsModel::setShowShelf(bool value)
{
    assignPersisted(m_showShelf, value, QStringLiteral("showShelf"), &SettingsModel::showShelfChanged);
}

void SettingsModel::setShowBattery(bool value)
{
    assignPersisted(m_showBattery, value, QStringLiteral("showBattery"), &SettingsModel::showBatteryChanged);
}

void SettingsModel::setBatteryAlerts(bool value)
{
    assignPersisted(
        m_batteryAlerts, value, QStringLiteral("batteryAlerts"), &SettingsModel::batteryAlertsChanged);
}

void SettingsModel::setBatteryWarnLevel(int value)
{
    assignPersisted(m_batteryWarnLevel, value, QStringLiteral("batteryWarnLevel"),
        &SettingsModel::batteryWarnLevelChanged);
}

void SettingsModel::setBatteryCriticalLevel(int value)
{
    assignPersisted(m_batteryCriticalLevel, value, QStringLiteral("batteryCriticalLevel"),
        &SettingsModel::batteryCriticalLevelChanged);
}

void SettingsModel::setBatteryFullAlert(bool value)
{
    assignPersisted(m_batteryFullAlert, value, QStringLiteral("batteryFullAlert"),
        &SettingsModel::batteryFullAlertChanged);
}

void SettingsModel::setBatteryTempAlert(int value)
{
    assignPersisted(m_batteryTempAlert, value, QStringLiteral("batteryTempAlert"),
        &SettingsModel::batteryTempAlertChanged);
}

void SettingsModel::setShowCardsInNotch(bool value)
{
    assignPersisted(m_showCardsInNotch, value, QStringLiteral("showCardsInNotch"),
        &SettingsModel::showCardsInNotchChanged);
}

void SettingsModel::setLiveMusic(bool value)
{
    assignPersisted(
        m_liveMusic, value, QStringLiteral("liveActivityMusic"), &SettingsModel::liveMusicChanged);
}

void SettingsModel::setLiveVIP(bool value)
{
    assignPersisted(m_liveVIP, value, QStringLiteral("liveActivityVIP"), &SettingsModel::liveVIPChanged);
}

void SettingsModel::setLiveMeeting(bool value)
{
    assignPersisted(
        m_liveMeeting, value, QStringLiteral("liveActivityMeeting"), &SettingsModel::liveMeetingChanged);
}

void SettingsModel::setLiveTimer(bool value)
{
    assignPersisted(
        m_liveTimer, value, QStringLiteral("liveActivityTimer"), &SettingsModel::liveTimerChanged);
}

void SettingsModel::setMirrorVIPNames(const QStringList &value)
{
    assignPersisted(
        m_mirrorVIPNames, value, QStringLiteral("mirrorVIPNames"), &SettingsModel::mirrorVIPNamesChanged);
}

void SettingsModel::setMirrorNotifications(bool value)
{
    assignPersisted(m_mirrorNotifications, value, QStringLiteral("mirrorNotifications"),
        &SettingsModel::mirrorNotificationsChanged);
}

void SettingsModel::setShowCardsInCenter(bool value)
{
    assignPersisted(m_showCardsInCenter, value, QStringLiteral("showCardsInCenter"),
        &SettingsModel::showCardsInCenterChanged);
}

void SettingsModel::setCardSounds(bool value)
{
    assignPersisted(m_cardSounds, value, QStringLiteral("cardSounds"), &SettingsModel::cardSoundsChanged);
}

void SettingsModel::setSoundVIP(bool value)
{
    assignPersisted(m_soundVIP, value, QStringLiteral("soundVIP"), &SettingsModel::soundVIPChanged);
}

void SettingsModel::setSoundUrgent(bool value)
{
    assignPersisted(m_soundUrgent, value, QStringLiteral("soundUrgent"), &SettingsModel::soundUrgentChanged);
}

void SettingsModel::setSoundOTP(bool value)
{
    assignPersisted(m_soundOTP, value, QStringLiteral("soundOTP"), &SettingsModel::soundOTPChanged);
}

void SettingsModel::setSoundMeeting(bool value)
{
    assignPersisted(
        m_soundMeeting, value, QStringLiteral("soundMeeting"), &SettingsModel::soundMeetingChanged);
}

void SettingsModel::setSoundAgent(bool value)
{
    assignPersisted(m_soundAgent, value, QStringLiteral("soundAgent"), &SettingsModel::soundAgentChanged);
}

void SettingsModel::setSoundTimer(bool value)
{
    assignPersisted(m_soundTimer, value, QStringLiteral("soundTimer"), &SettingsModel::soundTimerChanged);
}

void SettingsModel::setHideFromCapture(bool value)
{
    assignPersisted(
        m_hideFromCapture, value, QStringLiteral("hideFromCapture"), &SettingsModel::hideFromCaptureChanged);
}

void SettingsModel::setEdgeFlash(bool value)
{
    assignPersisted(m_edgeFlash, value, QStringLiteral("edgeFlash"), &SettingsModel::edgeFlashChanged);
}

void SettingsModel::setShowOTP(bool value)
{
    assignPersisted(m_showOTP, value, QStringLiteral("showOTP"), &SettingsModel::showOTPChanged);
}

void SettingsModel::setAutoCopyOTP(bool value)
{
    assignPersisted(m_autoCopyOTP, value, QStringLiteral("autoCopyOTP"), &SettingsModel::autoCopyOTPChanged);
}

void SettingsModel::setKeepHistory(bool value)
{
    assignPersisted(m_keepHistory, value, QStringLiteral("keepHistory"), &SettingsModel::keepHistoryChanged);
}

void SettingsModel::setSendCrashReports(bool value)
{
    assignPersisted(m_sendCrashReports, value, QStringLiteral("sendCrashReports"),
        &SettingsModel::sendCrashReportsChanged);
}

void SettingsModel::setMenuBarIcon(const QString &value)
{
    assignPersisted(m_menuBarIcon, value, QStringLiteral("menuBarIcon"), &SettingsModel::menuBarIconChanged);
}

void SettingsModel::setEmailOpenTarget(const QString &value)
{
    assignPersisted(
        m_emailOpenTarget, value, QStringLiteral("emailOpenTarget"), &SettingsModel::emailOpenTargetChanged);
}

void SettingsModel::setKnownFocusLabels(const QStringList &value)
{
    assignPersisted(m_knownFocusLabels, value, QStringLiteral("knownFocusLabels"),
        &SettingsModel::knownFocusLabelsChanged);
}

void SettingsModel::setFocusIcons(const QMap<QString, QString> &value)
{
    assignPersisted(m_focusIcons, value, kFocusIconsKey, &SettingsModel::focusIconsChanged);
}

void SettingsModel::setMode(TriageMode value)
{
    if (m_mode == value)
        return;
    m_mode = value;
    Q_EMIT modeChanged();
    m_defaults.setValue(kTriageModeKey, rawValue(m_mode));
    NotificationCenter::defaultCenter().post(QStringLiteral("BrevaneFocusChanged"));
}

void SettingsModel::setMirrorStatus(const QString &value)
{
    assignTransient(m_mirrorStatus, value, &SettingsModel::mirrorStatusChanged);
}

void SettingsModel::setModeSource(TriageSource value)
{
    assignTransient(m_modeSource, value, &SettingsModel::modeSourceChanged);
}

void SettingsModel::setFocusLabel(const std::optional<QString> &value)
{
    assignTransient(m_focusLabel, value, &SettingsModel::focusLabelChanged);
}

void SettingsModel::setRequestedPrefsPane(const std::optional<QString> &value)
{
    assignTransient(m_requestedPrefsPane, value, &SettingsModel::requestedPrefsPaneChanged);
}

void SettingsModel::noteFocusLabel(const std::optional<QString> &label)
{
    if (FocusGlyph::isUnnamed(label))
        return;
    const QString key = FocusGlyph::key(*label);
    const bool known = std::any_of(m_knownFocusLabels.cbegin(), m_knownFocusLabels.cend(),
        [&](const QString &name) { return FocusGlyph::key(name) == key; });
    if (known)
        return;
    setKnownFocusLabels(m_knownFocusLabels + QStringList {label->trimmed()});
}

QVariantMap SettingsModel::focusIconsValue() const
{
    return stored(m_focusIcons).toMap();
}

void SettingsModel::setFocusIconsValue(const QVariantMap &value)
{
    if (const auto icons = stringDictionary(value))
        setFocusIcons(*icons);
}

QString SettingsModel::modeRawValue() const
{
    return rawValue(m_mode);
}

void SettingsModel::setModeRawValue(const QString &raw)
{
    if (const auto mode = triageModeFromRawValue(raw))
        setMode(*mode);
}

QString SettingsModel::modeSourceRawValue() const
{
    return rawValue(m_modeSource);
}

void SettingsModel::setModeSourceRawValue(const QString &raw)
{
    if (const auto source = triageSourceFromRawValue(raw))
        setModeSource(*source);
}

QVariant SettingsModel::focusLabelValue() const
{
    return variant(m_focusLabel);
}

void SettingsModel::setFocusLabelValue(const QVariant &value)
{
    setFocusLabel(optionalText(value));
}

QVariant SettingsModel::requestedPrefsPaneValue() const
{
    return variant(m_requestedPrefsPane);
}

void SettingsModel::setRequestedPrefsPaneValue(const QVariant &value)
{
    setRequestedPrefsPane(optionalText(value));
}

} // namespace brevane
