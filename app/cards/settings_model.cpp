/*
 * Loads the user settings from the defaults store into members and passes later changes back to
 * it. One table row per setting ties together a key, a default, a member and a change signal, so
 * registering, reading and assigning share generic code. Construction registers the defaults
 * first, then reads the rows, then settles the triage mode; no signal fires during it. After that
 * most setters go through one persisting helper, run-time state goes through a second helper that
 * leaves the store alone, and the mode and the icon dictionary have their own paths. The last
 * methods translate between these typed values and the looser forms QML binds to.
 */
#include "app/cards/settings_model.h"

#include "core/cards/focus_glyph.h"
#include "core/cards/focus_label.h"
#include "platform/notifications/notification_center.h"

#include <QMetaType>

#include <algorithm>
#include <limits>
#include <tuple>
#include <type_traits>

namespace brevane {
namespace {

// The old on/off Focus switch, read once to migrate to "triageMode"; it has no property.
const QString kLegacyFocusModeKey = QStringLiteral("focusMode");
// The mode and the icons have no row in the table, so code that walks Table::all() misses them:
// registerDefaults() leaves both keys out, and each is read and written by its own lines.
const QString kTriageModeKey = QStringLiteral("triageMode");
const QString kFocusIconsKey = QStringLiteral("focusIcons");

// Brings a stored 64-bit number into int range at the nearest end instead of letting the cast drop
// its high bits: 3000000000 becomes 2147483647. The clamp has to run on the qint64, before the
// cast.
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
    // Widened so that the variant holds the same 64-bit kind that integerValue() hands back when
    // the setting is read.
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
// QMap<QString, QString> is not a QVariantMap, so each value is wrapped by hand.
// stringDictionary() is the way back, and focusIconsValue() uses this same form for QML.
QVariant stored(const QMap<QString, QString> &value)
{
    QVariantMap map;
    for (auto it = value.cbegin(); it != value.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// A stored setting's value as its type: the store's value (or the registered default) when it has
// that type, otherwise the type's fallback.
bool readValue(const UserDefaults &defaults, const QString &key, bool)
{
    return defaults.boolValue(key);
}
// The unnamed last parameter of the bool, int and double overloads only selects the overload; its
// value is ignored. A missing number or switch therefore depends on the default having been
// registered, not on the fallback passed here.
int readValue(const UserDefaults &defaults, const QString &key, int)
{
    return clampedInt(defaults.integerValue(key));
}
double readValue(const UserDefaults &defaults, const QString &key, double)
{
    return defaults.doubleValue(key);
}
// Text and lists come back as optionals, so here the fallback does count: it is used when the
// store gives no value of that type.
QString readValue(const UserDefaults &defaults, const QString &key, const QString &fallback)
{
    return defaults.stringValue(key).value_or(fallback);
}
QStringList readValue(const UserDefaults &defaults, const QString &key, const QStringList &fallback)
{
    return defaults.stringArray(key).value_or(fallback);
}

// The type comes from the row's default. decltype does not evaluate the dereference, so this also
// works for a row whose default is empty; such a row passes T(), for example an empty list. The
// result picks the readValue() overload, which returns by value, so the temporary fallback may die
// with the call.
template<typename Setting>
auto readSetting(const UserDefaults &defaults, const Setting &setting)
{
    using T = std::remove_cvref_t<decltype(*setting.registeredDefault)>;
    return readValue(defaults, setting.key, setting.registeredDefault.value_or(T()));
}

// A dictionary whose every value is a string; none for any other shape.
std::optional<QMap<QString, QString>> stringDictionary(const QVariantMap &map)
{
    // One value of another type refuses the whole map rather than being skipped, so callers do not
    // get a partial dictionary: {"a": "x", "b": 3} gives none. An empty map is valid and gives an
    // empty dictionary, which is different from none.
    QMap<QString, QString> result;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            return std::nullopt;
        result.insert(it.key(), it.value().toString());
    }
    return result;
}

// Turns a QML value into an optional text: null and undefined become none, while an empty string
// stays a present, empty text. Other types go through toString(), so the number 5 becomes "5".
std::optional<QString> optionalText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    return value.toString();
}

// The reverse of optionalText(): none becomes an empty QVariant, which optionalText() reads as
// none again.
QVariant variant(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace

// A stored setting. Lists have no registered default: an absent list reads as empty.
template<typename T>
struct SettingsModel::Setting
{
    QString key;
    std::optional<T> registeredDefault;
    // Pointers to members rather than to one object's fields, so the rows can be static and are
    // applied to a model with this->*.
    T SettingsModel::*member;
    void (SettingsModel::*changed)();
};

// A new setting needs a row here and a mention in all(), besides its property, member, accessors
// and signal in the class. Being nested gives the rows access to the private members they point
// at. The rows are filled during static initialisation, so a model must not be built before that
// has finished.
struct SettingsModel::Table
{
    template<typename T>
    using S = Setting<T>;
    using M = SettingsModel;

    inline static const S<bool> showNowPlaying {
        QStringLiteral("showNowPlaying"), true, &M::m_showNowPlaying, &M::showNowPlayingChanged};
    inline static const S<bool> showLyrics {
        QStringLiteral("showLyrics"), true, &M::m_showLyrics, &M::showLyricsChanged};
    inline static const S<bool> showCalendar {
        QStringLiteral("showCalendar"), true, &M::m_showCalendar, &M::showCalendarChanged};
    inline static const S<QString> calendarView {
        QStringLiteral("calendarView"), QStringLiteral("today"), &M::m_calendarView, &M::calendarViewChanged};
    inline static const S<bool> showReminders {
        QStringLiteral("showReminders"), false, &M::m_showReminders, &M::showRemindersChanged};
    inline static const S<bool> showTimer {
        QStringLiteral("showTimer"), true, &M::m_showTimer, &M::showTimerChanged};
    // The key may differ from the property name, as here with "pomodoroWorkMinutes" for
    // pomodoroWork. The key is what existing stores hold: changing it would make the saved value
    // unreachable and bring back the default.
    inline static const S<int> pomodoroWork {
        QStringLiteral("pomodoroWorkMinutes"), 25, &M::m_pomodoroWork, &M::pomodoroWorkChanged};
    inline static const S<int> pomodoroShortBreak {QStringLiteral("pomodoroShortBreakMinutes"), 5,
        &M::m_pomodoroShortBreak, &M::pomodoroShortBreakChanged};
    inline static const S<int> pomodoroLongBreak {QStringLiteral("pomodoroLongBreakMinutes"), 15,
        &M::m_pomodoroLongBreak, &M::pomodoroLongBreakChanged};
    inline static const S<bool> remindersShowAll {
        QStringLiteral("remindersShowAll"), false, &M::m_remindersShowAll, &M::remindersShowAllChanged};
    inline static const S<QString> openMode {
        QStringLiteral("openMode"), QStringLiteral("hover"), &M::m_openMode, &M::openModeChanged};
    inline static const S<double> hoverDelay {
        QStringLiteral("hoverDelay"), 0.25, &M::m_hoverDelay, &M::hoverDelayChanged};
    inline static const S<bool> peekNowPlaying {
        QStringLiteral("peekNowPlaying"), true, &M::m_peekNowPlaying, &M::peekNowPlayingChanged};
    inline static const S<bool> meetingAlerts {
        QStringLiteral("meetingAlerts"), true, &M::m_meetingAlerts, &M::meetingAlertsChanged};
    inline static const S<bool> showShelf {
        QStringLiteral("showShelf"), true, &M::m_showShelf, &M::showShelfChanged};
    inline static const S<bool> showBattery {
        QStringLiteral("showBattery"), true, &M::m_showBattery, &M::showBatteryChanged};
    inline static const S<bool> batteryAlerts {
        QStringLiteral("batteryAlerts"), true, &M::m_batteryAlerts, &M::batteryAlertsChanged};
    inline static const S<int> batteryWarnLevel {
        QStringLiteral("batteryWarnLevel"), 15, &M::m_batteryWarnLevel, &M::batteryWarnLevelChanged};
    inline static const S<int> batteryCriticalLevel {QStringLiteral("batteryCriticalLevel"), 5,
        &M::m_batteryCriticalLevel, &M::batteryCriticalLevelChanged};
    inline static const S<bool> batteryFullAlert {
        QStringLiteral("batteryFullAlert"), false, &M::m_batteryFullAlert, &M::batteryFullAlertChanged};
    inline static const S<int> batteryTempAlert {
        QStringLiteral("batteryTempAlert"), 0, &M::m_batteryTempAlert, &M::batteryTempAlertChanged};
    inline static const S<bool> showCardsInNotch {
        QStringLiteral("showCardsInNotch"), true, &M::m_showCardsInNotch, &M::showCardsInNotchChanged};
    // The four live settings are stored under "liveActivity…" keys, not under their property
    // names.
    inline static const S<bool> liveMusic {
        QStringLiteral("liveActivityMusic"), true, &M::m_liveMusic, &M::liveMusicChanged};
    inline static const S<bool> liveVIP {
        QStringLiteral("liveActivityVIP"), true, &M::m_liveVIP, &M::liveVIPChanged};
    inline static const S<bool> liveMeeting {
        QStringLiteral("liveActivityMeeting"), true, &M::m_liveMeeting, &M::liveMeetingChanged};
    inline static const S<bool> liveTimer {
        QStringLiteral("liveActivityTimer"), true, &M::m_liveTimer, &M::liveTimerChanged};
    // Without a default the type cannot be deduced from a value, so it is spelled out in
    // S<QStringList>. registerDefaults() skips such a row.
    inline static const S<QStringList> mirrorVIPNames {
        QStringLiteral("mirrorVIPNames"), std::nullopt, &M::m_mirrorVIPNames, &M::mirrorVIPNamesChanged};
    inline static const S<bool> mirrorNotifications {QStringLiteral("mirrorNotifications"), false,
        &M::m_mirrorNotifications, &M::mirrorNotificationsChanged};
    inline static const S<bool> showCardsInCenter {
        QStringLiteral("showCardsInCenter"), false, &M::m_showCardsInCenter, &M::showCardsInCenterChanged};
    inline static const S<bool> cardSounds {
        QStringLiteral("cardSounds"), true, &M::m_cardSounds, &M::cardSoundsChanged};
    inline static const S<bool> soundVIP {
        QStringLiteral("soundVIP"), true, &M::m_soundVIP, &M::soundVIPChanged};
    inline static const S<bool> soundUrgent {
        QStringLiteral("soundUrgent"), true, &M::m_soundUrgent, &M::soundUrgentChanged};
    inline static const S<bool> soundOTP {
        QStringLiteral("soundOTP"), false, &M::m_soundOTP, &M::soundOTPChanged};
    inline static const S<bool> soundMeeting {
        QStringLiteral("soundMeeting"), true, &M::m_soundMeeting, &M::soundMeetingChanged};
    inline static const S<bool> soundAgent {
        QStringLiteral("soundAgent"), true, &M::m_soundAgent, &M::soundAgentChanged};
    inline static const S<bool> soundTimer {
        QStringLiteral("soundTimer"), true, &M::m_soundTimer, &M::soundTimerChanged};
    inline static const S<bool> hideFromCapture {
        QStringLiteral("hideFromCapture"), true, &M::m_hideFromCapture, &M::hideFromCaptureChanged};
    inline static const S<bool> edgeFlash {
        QStringLiteral("edgeFlash"), true, &M::m_edgeFlash, &M::edgeFlashChanged};
    inline static const S<bool> showOTP {QStringLiteral("showOTP"), true, &M::m_showOTP, &M::showOTPChanged};
    inline static const S<bool> autoCopyOTP {
        QStringLiteral("autoCopyOTP"), false, &M::m_autoCopyOTP, &M::autoCopyOTPChanged};
    inline static const S<bool> keepHistory {
        QStringLiteral("keepHistory"), true, &M::m_keepHistory, &M::keepHistoryChanged};
    inline static const S<bool> sendCrashReports {
        QStringLiteral("sendCrashReports"), false, &M::m_sendCrashReports, &M::sendCrashReportsChanged};
    inline static const S<QString> menuBarIcon {
        QStringLiteral("menuBarIcon"), QStringLiteral("signal"), &M::m_menuBarIcon, &M::menuBarIconChanged};
    inline static const S<QString> emailOpenTarget {QStringLiteral("emailOpenTarget"),
        QStringLiteral("gmail"), &M::m_emailOpenTarget, &M::emailOpenTargetChanged};
    inline static const S<QStringList> knownFocusLabels {QStringLiteral("knownFocusLabels"), std::nullopt,
        &M::m_knownFocusLabels, &M::knownFocusLabelsChanged};

    // Every entry, for registering and reading them all.
    static auto all()
    {
        // A row left out here still compiles and its setter still writes, but its default is not
        // registered and its stored value is not read, so the property starts at false, zero or
        // empty on each launch. std::tie holds references, which stay valid because the rows are
        // static.
        return std::tie(showNowPlaying, showLyrics, showCalendar, calendarView, showReminders, showTimer,
            pomodoroWork, pomodoroShortBreak, pomodoroLongBreak, remindersShowAll, openMode, hoverDelay,
            peekNowPlaying, meetingAlerts, showShelf, showBattery, batteryAlerts, batteryWarnLevel,
            batteryCriticalLevel, batteryFullAlert, batteryTempAlert, showCardsInNotch, liveMusic, liveVIP,
            liveMeeting, liveTimer, mirrorVIPNames, mirrorNotifications, showCardsInCenter, cardSounds,
            soundVIP, soundUrgent, soundOTP, soundMeeting, soundAgent, soundTimer, hideFromCapture, edgeFlash,
            showOTP, autoCopyOTP, keepHistory, sendCrashReports, menuBarIcon, emailOpenTarget,
            knownFocusLabels);
    }
};

SettingsModel::SettingsModel(UserDefaults &defaults, NotificationCenter &notifications, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_notifications(notifications)
{
    // The order matters: the reads below get their defaults for unset keys from this registration,
    // and readMode() needs the legacy switch registered as well.
    registerDefaults();
    readStoredSettings();
    readMode();
}

SettingsModel::~SettingsModel() = default;

void SettingsModel::registerDefaults()
{
    // Registered defaults answer for keys never set and are never written. The legacy "focusMode"
    // is registered too, so the migration reads false for a store that never had it.
    QVariantMap registered {{kLegacyFocusModeKey, false}};
    std::apply(
        [&registered](const auto &...setting) {
            // A generic lambda, because the rows have different types; the fold below calls it
            // once per row. "triageMode" must stay out of the map: a registered default would
            // answer for a store that holds no mode, and readMode() would then not consult the old
            // switch.
            const auto add = [&registered](const auto &s) {
                if (s.registeredDefault)
                    registered.insert(s.key, stored(*s.registeredDefault));
            };
            (add(setting), ...);
        },
        Table::all());
    m_defaults.registerDefaults(registered);
}

void SettingsModel::readStoredSettings()
{
    // Assigns the members directly, not through assign(), so loading neither signals nor writes
    // values back.
    std::apply(
        [this](const auto &...setting) { ((this->*setting.member = readSetting(m_defaults, setting)), ...); },
        Table::all());
    // With no dictionary stored the member keeps its initial empty map; one with a value that is
    // not a string is read as empty, but the stored copy is left as it is.
    if (const auto map = m_defaults.dictionary(kFocusIconsKey))
        m_focusIcons = stringDictionary(*map).value_or(QMap<QString, QString>());
    // A store grown without bounds by an older version is cut back once, and written so.
    if (const QStringList bounded = FocusLabel::bounded(m_knownFocusLabels); bounded != m_knownFocusLabels) {
        // Reached only when bounding changed the list, so a list already within bounds costs no
        // write at launch.
        m_knownFocusLabels = bounded;
        m_defaults.setValue(Table::knownFocusLabels.key, stored(m_knownFocusLabels));
    }
}

void SettingsModel::readMode()
{
    // Two checks, because a stored text may still name no known mode. In both failing cases
    // control falls through to the old switch: with "focusMode" true the mode becomes triage,
    // otherwise everything.
    if (const auto raw = m_defaults.stringValue(kTriageModeKey)) {
        if (const auto mode = triageModeFromRawValue(*raw)) {
            m_mode = *mode;
            return;
        }
    }
    // No mode stored (or one this version does not know): the old switch decides, once, and the
    // result is stored so the next start reads it directly. "focusMode" stays for older versions.
    m_mode = m_defaults.boolValue(kLegacyFocusModeKey) ? TriageMode::triage : TriageMode::everything;
    // Replaces an unknown stored mode too, so the fallback is settled here and not repeated at the
    // next start.
    m_defaults.setValue(kTriageModeKey, rawValue(m_mode));
}

// The member templates are defined in this source file, so the code that instantiates them has to
// stay here as well; a setter moved inline into the header would not find their definitions.
template<typename T>
void SettingsModel::assignPersisted(
    T &member, const T &value, const QString &key, void (SettingsModel::*changed)())
{
    // Compared before the assignment, since afterwards the two would be equal. The signal goes out
    // before the write, so a receiver must read the property, not the store, to see the new value.
    const bool differs = !(member == value);
    member = value;
    if (differs)
        Q_EMIT(this->*changed)();
    // The member, not `value`: a receiver of the signal may have assigned again, and the store must
    // end with what the property holds.
    m_defaults.setValue(key, stored(member));
}

// Takes key, member and signal from one row, so a setter cannot mix those of two settings. T is
// deduced from both arguments and must agree: passing an int for a double row does not compile.
template<typename T>
void SettingsModel::assign(const Setting<T> &setting, const T &value)
{
    assignPersisted(this->*setting.member, value, setting.key, setting.changed);
}

template<typename T>
void SettingsModel::assignTransient(T &member, const T &value, void (SettingsModel::*changed)())
{
    // Besides sparing a needless signal, this return ends the loop when two bound sides keep
    // setting the same value on each other. The member is set before the signal, so receivers read
    // the new value.
    if (member == value)
        return;
    member = value;
    Q_EMIT(this->*changed)();
}

// This and the setters below differ only in the row they name. A wrong row of the same type would
// still compile and change another setting, so check the name when copying one.
void SettingsModel::setShowNowPlaying(bool value)
{
    assign(Table::showNowPlaying, value);
}

void SettingsModel::setShowLyrics(bool value)
{
    assign(Table::showLyrics, value);
}

void SettingsModel::setShowCalendar(bool value)
{
    assign(Table::showCalendar, value);
}

// The text is stored as given, without a check against the known views.
void SettingsModel::setCalendarView(const QString &value)
{
    assign(Table::calendarView, value);
}

void SettingsModel::setShowReminders(bool value)
{
    assign(Table::showReminders, value);
}

void SettingsModel::setShowTimer(bool value)
{
    assign(Table::showTimer, value);
}

void SettingsModel::setPomodoroWork(int value)
{
    assign(Table::pomodoroWork, value);
}

void SettingsModel::setPomodoroShortBreak(int value)
{
    assign(Table::pomodoroShortBreak, value);
}

void SettingsModel::setPomodoroLongBreak(int value)
{
    assign(Table::pomodoroLongBreak, value);
}

void SettingsModel::setRemindersShowAll(bool value)
{
    assign(Table::remindersShowAll, value);
}

void SettingsModel::setOpenMode(const QString &value)
{
    assign(Table::openMode, value);
}

void SettingsModel::setHoverDelay(double value)
{
    assign(Table::hoverDelay, value);
}

void SettingsModel::setPeekNowPlaying(bool value)
{
    assign(Table::peekNowPlaying, value);
}

void SettingsModel::setMeetingAlerts(bool value)
{
    assign(Table::meetingAlerts, value);
}

void SettingsModel::setShowShelf(bool value)
{
    assign(Table::showShelf, value);
}

void SettingsModel::setShowBattery(bool value)
{
    assign(Table::showBattery, value);
}

void SettingsModel::setBatteryAlerts(bool value)
{
    assign(Table::batteryAlerts, value);
}

// Not compared with the critical level, so the two can be set in either order.
void SettingsModel::setBatteryWarnLevel(int value)
{
    assign(Table::batteryWarnLevel, value);
}

void SettingsModel::setBatteryCriticalLevel(int value)
{
    assign(Table::batteryCriticalLevel, value);
}

void SettingsModel::setBatteryFullAlert(bool value)
{
    assign(Table::batteryFullAlert, value);
}

void SettingsModel::setBatteryTempAlert(int value)
{
    assign(Table::batteryTempAlert, value);
}

void SettingsModel::setShowCardsInNotch(bool value)
{
    assign(Table::showCardsInNotch, value);
}

void SettingsModel::setLiveMusic(bool value)
{
    assign(Table::liveMusic, value);
}

void SettingsModel::setLiveVIP(bool value)
{
    assign(Table::liveVIP, value);
}

void SettingsModel::setLiveMeeting(bool value)
{
    assign(Table::liveMeeting, value);
}

void SettingsModel::setLiveTimer(bool value)
{
    assign(Table::liveTimer, value);
}

// Replaces the whole list. The comparison is by order and letter case, so the same names in
// another order count as a change and signal.
void SettingsModel::setMirrorVIPNames(const QStringList &value)
{
    assign(Table::mirrorVIPNames, value);
}

void SettingsModel::setMirrorNotifications(bool value)
{
    assign(Table::mirrorNotifications, value);
}

void SettingsModel::setShowCardsInCenter(bool value)
{
    assign(Table::showCardsInCenter, value);
}

void SettingsModel::setCardSounds(bool value)
{
    assign(Table::cardSounds, value);
}

void SettingsModel::setSoundVIP(bool value)
{
    assign(Table::soundVIP, value);
}

void SettingsModel::setSoundUrgent(bool value)
{
    assign(Table::soundUrgent, value);
}

void SettingsModel::setSoundOTP(bool value)
{
    assign(Table::soundOTP, value);
}

void SettingsModel::setSoundMeeting(bool value)
{
    assign(Table::soundMeeting, value);
}

void SettingsModel::setSoundAgent(bool value)
{
    assign(Table::soundAgent, value);
}

void SettingsModel::setSoundTimer(bool value)
{
    assign(Table::soundTimer, value);
}

void SettingsModel::setHideFromCapture(bool value)
{
    assign(Table::hideFromCapture, value);
}

void SettingsModel::setEdgeFlash(bool value)
{
    assign(Table::edgeFlash, value);
}

void SettingsModel::setShowOTP(bool value)
{
    assign(Table::showOTP, value);
}

void SettingsModel::setAutoCopyOTP(bool value)
{
    assign(Table::autoCopyOTP, value);
}

void SettingsModel::setKeepHistory(bool value)
{
    assign(Table::keepHistory, value);
}

void SettingsModel::setSendCrashReports(bool value)
{
    assign(Table::sendCrashReports, value);
}

void SettingsModel::setMenuBarIcon(const QString &value)
{
    assign(Table::menuBarIcon, value);
}

void SettingsModel::setEmailOpenTarget(const QString &value)
{
    assign(Table::emailOpenTarget, value);
}

// Does not bound the list itself. noteFocusLabel() does so before calling; a longer list set
// directly stays until the next construction cuts it back.
void SettingsModel::setKnownFocusLabels(const QStringList &value)
{
    assign(Table::knownFocusLabels, value);
}

// Goes straight to assignPersisted() because there is no table row to hand to assign().
void SettingsModel::setFocusIcons(const QMap<QString, QString> &value)
{
    assignPersisted(m_focusIcons, value, kFocusIconsKey, &SettingsModel::focusIconsChanged);
}

void SettingsModel::setMode(TriageMode value)
{
    // An unchanged mode leaves here with no write and no post, unlike the other stored settings.
    if (m_mode == value)
        return;
    m_mode = value;
    Q_EMIT modeChanged();
    // Stored before the post, so an observer of the notification that reads the store finds the
    // new mode. It writes the member because a receiver of modeChanged may have set another mode;
    // that inner call has then already stored and posted, and this one posts again, so observers
    // should read the mode rather than count posts.
    m_defaults.setValue(kTriageModeKey, rawValue(m_mode));
    m_notifications.post(QStringLiteral("BrevaneFocusChanged"));
}

void SettingsModel::setMirrorStatus(const QString &value)
{
    assignTransient(m_mirrorStatus, value, &SettingsModel::mirrorStatusChanged);
}

void SettingsModel::setModeSource(TriageSource value)
{
    assignTransient(m_modeSource, value, &SettingsModel::modeSourceChanged);
}

// None and an empty text compare as different, so going from one to the other signals.
void SettingsModel::setFocusLabel(const std::optional<QString> &value)
{
    assignTransient(m_focusLabel, value, &SettingsModel::focusLabelChanged);
}

// A request for the pane already held does not signal. The value has to be cleared to none in
// between for the same pane to be requested twice.
void SettingsModel::setRequestedPrefsPane(const std::optional<QString> &value)
{
    assignTransient(m_requestedPrefsPane, value, &SettingsModel::requestedPrefsPaneChanged);
}

void SettingsModel::noteFocusLabel(const std::optional<QString> &label)
{
    // The order is needed: isUnnamed() takes the optional itself and must catch a missing label
    // before *label is read.
    if (FocusGlyph::isUnnamed(label) || !FocusLabel::isAcceptable(*label))
        return;
    const QString key = FocusGlyph::key(*label);
    // Compares keys, not the names as written, so with "Work" known, "work " is not added again.
    const bool known = std::any_of(m_knownFocusLabels.cbegin(), m_knownFocusLabels.cend(),
        [&](const QString &name) { return FocusGlyph::key(name) == key; });
    if (known)
        return;
    // Trimmed for storage but kept in its own letter case, then bounded with the new name already
    // included. The setter signals and stores the result.
    setKnownFocusLabels(FocusLabel::bounded(m_knownFocusLabels + QStringList {label->trimmed()}));
}

QVariantMap SettingsModel::focusIconsValue() const
{
    return stored(m_focusIcons).toMap();
}

void SettingsModel::setFocusIconsValue(const QVariantMap &value)
{
    // An empty map passes the check and removes all icons; a refused one causes no signal and no
    // write.
    if (const auto icons = stringDictionary(value))
        setFocusIcons(*icons);
}

QString SettingsModel::modeRawValue() const
{
    return rawValue(m_mode);
}

void SettingsModel::setModeRawValue(const QString &raw)
{
    // Accepted values go through setMode(), so a change made from QML is also stored and posted.
    if (const auto mode = triageModeFromRawValue(raw))
        setMode(*mode);
}

QString SettingsModel::modeSourceRawValue() const
{
    return rawValue(m_modeSource);
}

void SettingsModel::setModeSourceRawValue(const QString &raw)
{
    // An unknown source leaves the current one in place. A known one is signalled on change but
    // not stored, so each start begins at unset.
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
    // Assigning null or undefined from QML clears the request, which is how a view can mark it as
    // handled.
    setRequestedPrefsPane(optionalText(value));
}

} // namespace brevane
