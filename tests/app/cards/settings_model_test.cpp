/*
 * Checks that SettingsModel keeps its properties, its change signals and a JSON defaults file in
 * step. A shared table of settings drives the tests for first launch, assignment and reload, while
 * the mode, the focus labels and the unsaved state have tests of their own. The fixture gives each
 * test its own home, one store opened on demand and a notification centre whose focus posts it
 * counts. Old data has to be seeded before the model is built, since the constructor already reads
 * and may write. Results on disk are read through a separate store, so they show the file and not
 * the memory of the store under test.
 */
#include "app/cards/settings_model.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/signal_counter.h"
#include "tests/fakes/temp_home.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// One persisted setting: the property QML binds, its key, its default and another value.
struct Setting
{
    // Passed to QObject::property() and setProperty(), so it must match the declared property name
    // exactly.
    const char *property;
    // Often the same as the property, but not by rule: pomodoroWork is kept under
    // pomodoroWorkMinutes and liveMusic under liveActivityMusic.
    const char *key;
    QVariant defaultValue;
    // Must differ from defaultValue, because the assignment test expects exactly one signal when
    // going from one to the other.
    QVariant otherValue;
    // True if the store itself answers the default while nothing is stored. The string lists and
    // the map are not registered, so for them the store gives an invalid QVariant and the default
    // comes from the model.
    bool registered;
};

// A new setting that is written on every assignment needs one row here to be covered by the three
// table-driven tests. The mode is left out because it is written only when it changes and also
// posts a notification.
const QList<Setting> &persistedSettings()
{
    static const QList<Setting> settings = {
        {"showNowPlaying", "showNowPlaying", true, false, true},
        {"showLyrics", "showLyrics", true, false, true},
        {"showCalendar", "showCalendar", true, false, true},
        {"calendarView", "calendarView", u"today"_s, u"month"_s, true},
        {"showReminders", "showReminders", false, true, true},
        {"showTimer", "showTimer", true, false, true},
        {"pomodoroWork", "pomodoroWorkMinutes", 25, 50, true},
        {"pomodoroShortBreak", "pomodoroShortBreakMinutes", 5, 7, true},
        {"pomodoroLongBreak", "pomodoroLongBreakMinutes", 15, 30, true},
        {"remindersShowAll", "remindersShowAll", false, true, true},
        {"openMode", "openMode", u"hover"_s, u"click"_s, true},
        {"hoverDelay", "hoverDelay", 0.25, 1.5, true},
        {"peekNowPlaying", "peekNowPlaying", true, false, true},
        {"meetingAlerts", "meetingAlerts", true, false, true},
        {"showShelf", "showShelf", true, false, true},
        {"showBattery", "showBattery", true, false, true},
        {"batteryAlerts", "batteryAlerts", true, false, true},
        {"batteryWarnLevel", "batteryWarnLevel", 15, 20, true},
        {"batteryCriticalLevel", "batteryCriticalLevel", 5, 10, true},
        {"batteryFullAlert", "batteryFullAlert", false, true, true},
        {"batteryTempAlert", "batteryTempAlert", 0, 45, true},
        {"showCardsInNotch", "showCardsInNotch", true, false, true},
        {"liveMusic", "liveActivityMusic", true, false, true},
        {"liveVIP", "liveActivityVIP", true, false, true},
        {"liveMeeting", "liveActivityMeeting", true, false, true},
        {"liveTimer", "liveActivityTimer", true, false, true},
        {"mirrorVIPNames", "mirrorVIPNames", QStringList(), QStringList({"Ann", "Bo Li"}), false},
        {"mirrorNotifications", "mirrorNotifications", false, true, true},
        {"showCardsInCenter", "showCardsInCenter", false, true, true},
        {"cardSounds", "cardSounds", true, false, true},
        {"soundVIP", "soundVIP", true, false, true},
        {"soundUrgent", "soundUrgent", true, false, true},
        {"soundOTP", "soundOTP", false, true, true},
        {"soundMeeting", "soundMeeting", true, false, true},
        {"soundAgent", "soundAgent", true, false, true},
        {"soundTimer", "soundTimer", true, false, true},
        {"hideFromCapture", "hideFromCapture", true, false, true},
        {"edgeFlash", "edgeFlash", true, false, true},
        {"showOTP", "showOTP", true, false, true},
        {"autoCopyOTP", "autoCopyOTP", false, true, true},
        {"keepHistory", "keepHistory", true, false, true},
        {"sendCrashReports", "sendCrashReports", false, true, true},
        {"menuBarIcon", "menuBarIcon", u"signal"_s, u"hidden"_s, true},
        {"emailOpenTarget", "emailOpenTarget", u"gmail"_s, u"applemail"_s, true},
        {"knownFocusLabels", "knownFocusLabels", QStringList(), QStringList({"Work", "Sleep"}), false},
        {"focusIcons", "focusIcons", QVariantMap(),
            QVariantMap({{"work", "star.fill"}, {"gym", "bolt.fill"}}), false},
    };
    return settings;
}

// The form the store answers in: integers as qint64, string lists as variant lists.
QVariant storedForm(const QVariant &value)
{
    // An int property such as 25 is thus expected from the store as qint64 25.
    if (value.typeId() == QMetaType::Int)
        return QVariant(qint64(value.toInt()));
    // QVariant's == does not convert between list types, so a QStringList would never equal the
    // variant list read from the file.
    if (value.typeId() == QMetaType::QStringList)
        return QVariant(QVariant(value).toList());
    // Booleans, doubles, strings and maps are expected back in the type they were given.
    return value;
}

class SettingsModelTest : public ::testing::Test
{
protected:
    QString filePath() const { return m_home.path() + u"/defaults.json"_s; }

    // A store as a previous run left it.
    void seed(const QVariantMap &values)
    {
        // This store lives only for the call. Tests seed before their first store() call, so the
        // store under test opens a file that is already filled.
        UserDefaults store(filePath());
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            store.setValue(it.key(), it.value());
    }

    // Opens the store on the first call and returns that same object afterwards, so the model and
    // the test's own checks share one store.
    UserDefaults &store()
    {
        if (!m_store)
            m_store = std::make_unique<UserDefaults>(filePath());
        return *m_store;
    }

    // What the file says, read by a store of its own.
    QVariant onDisk(const QString &key) const { return UserDefaults(filePath()).object(key); }

    // Parses the file without UserDefaults, so registered defaults can't appear among the keys. A
    // file that can't be opened gives an empty list, as does one that holds no JSON object.
    QStringList keysOnDisk() const
    {
        QFile file(filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().keys();
    }

    int focusChangedPosts() const { return m_focusChanged; }
    NotificationCenter &notifications() { return m_notifications; }

private:
    // Members are destroyed in reverse order, so the order here matters: the observer goes before
    // the notification centre and the counter it uses, and the store goes before the home its file
    // lies in.
    TempHome m_home;
    std::unique_ptr<UserDefaults> m_store;
    int m_focusChanged = 0;
    NotificationCenter m_notifications;
    ObservationToken m_observer =
        m_notifications.observe(u"BrevaneFocusChanged"_s, nullptr, [this](const QVariantMap &info) {
            // Runs for each post in every test of this fixture: the notification must carry no
            // data, so receivers have to ask the model for the mode.
            EXPECT_TRUE(info.isEmpty());
            ++m_focusChanged;
        });
};

TEST_F(SettingsModelTest, FirstLaunchHasTheDefaultsAndStoresOnlyTheMode)
{
    SettingsModel settings(store(), notifications());

    for (const Setting &s : persistedSettings()) {
        SCOPED_TRACE(s.property);
        EXPECT_EQ(settings.property(s.property), s.defaultValue);
        // contains() tells a stored value from a registered default, which object() alone can't:
        // for showTimer it answers true in both cases.
        EXPECT_FALSE(store().contains(QString::fromLatin1(s.key)));
        // Registered defaults answer from the store without being written to it.
        EXPECT_EQ(store().object(QString::fromLatin1(s.key)),
            s.registered ? storedForm(s.defaultValue) : QVariant());
    }
    // The old switch has no row in the table, yet its default is registered too: it reads as false
    // without being stored.
    EXPECT_EQ(store().object(u"focusMode"_s), QVariant(false));
    EXPECT_FALSE(store().contains(u"focusMode"_s));

    EXPECT_EQ(settings.mode(), TriageMode::everything);
    EXPECT_EQ(settings.property("mode"), QVariant(u"everything"_s));
    // The whole key list is compared, so a constructor that wrote any other setting would fail
    // here.
    EXPECT_EQ(keysOnDisk(), QStringList({"triageMode"}));
    EXPECT_EQ(onDisk(u"triageMode"_s), QVariant(u"everything"_s));
    // Writing the initial mode is not a change, so nobody is notified of it.
    EXPECT_EQ(focusChangedPosts(), 0);

    // Run-time state starts at rest.
    EXPECT_EQ(settings.mirrorStatus(), QString());
    EXPECT_EQ(settings.modeSource(), TriageSource::unset);
    EXPECT_EQ(settings.focusLabel(), std::nullopt);
    EXPECT_EQ(settings.requestedPrefsPane(), std::nullopt);
}

// A stored triageMode counts only if it is a string that matches a mode exactly. Otherwise the old
// focusMode switch decides: true gives triage, false or absent gives everything. So "Silent" with
// the switch on becomes triage, not silent.
TEST_F(SettingsModelTest, ModeMigratesFromTheOldFocusSwitch)
{
    const struct
    {
        const char *name;
        QVariantMap stored;
        TriageMode mode;
        // Whether the constructor must replace what is stored under triageMode. Only a mode it
        // recognises is left as it was.
        bool rewritten;
    } rows[] = {
        {"nothing stored", {}, TriageMode::everything, true},
        {"old switch on", {{"focusMode", true}}, TriageMode::triage, true},
        {"old switch off", {{"focusMode", false}}, TriageMode::everything, true},
        {"mode in another letter case", {{"triageMode", "Silent"}, {"focusMode", true}}, TriageMode::triage,
            true},
        {"mode with a blank", {{"triageMode", "silent "}}, TriageMode::everything, true},
        {"mode that is not a string", {{"triageMode", 3}, {"focusMode", true}}, TriageMode::triage, true},
        {"known mode wins over the switch", {{"triageMode", "vipOnly"}, {"focusMode", true}},
            TriageMode::vipOnly, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // A home for each row, so that the mode written for one row can't be taken for the stored
        // mode of the next.
        TempHome home;
        const QString path = home.path() + u"/defaults.json"_s;
        {
            // The block ends the seeding store before the one under test opens the same file.
            UserDefaults seeded(path);
            for (auto it = r.stored.cbegin(); it != r.stored.cend(); ++it)
                seeded.setValue(it.key(), it.value());
        }
        UserDefaults defaults(path);
        SettingsModel settings(defaults, notifications());
        EXPECT_EQ(settings.mode(), r.mode);
        UserDefaults reread(path);
        EXPECT_EQ(reread.object(u"triageMode"_s),
            r.rewritten ? QVariant(rawValue(r.mode)) : r.stored.value("triageMode"));
        // The old switch is left for older versions.
        EXPECT_EQ(reread.contains(u"focusMode"_s), r.stored.contains("focusMode"));
    }
    EXPECT_EQ(focusChangedPosts(), 0);
}

TEST_F(SettingsModelTest, ModeIsWrittenAndAnnouncedOnlyWhenItChanges)
{
    SettingsModel settings(store(), notifications());
    SignalCounter changed(&settings, QMetaMethod::fromSignal(&SettingsModel::modeChanged));
    // The constructor has just written the file. With it gone, its mere existence shows whether a
    // later call wrote anything.
    QFile::remove(filePath());

    settings.setMode(TriageMode::everything);
    settings.setModeRawValue(u"everything"_s);
    EXPECT_FALSE(QFile::exists(filePath()));
    EXPECT_EQ(focusChangedPosts(), 0);
    EXPECT_EQ(changed.count(), 0);

    // The post comes after the write, before setMode returns.
    QVariant storedWhenPosted;
    // Reads the file from inside the callback. A post sent before the write would find no vipOnly
    // there, and one queued for later would leave the count at 0 in the check that follows
    // setMode.
    auto observer = notifications().observe(u"BrevaneFocusChanged"_s, nullptr,
        [&](const QVariantMap &) { storedWhenPosted = onDisk(u"triageMode"_s); });
    settings.setMode(TriageMode::vipOnly);
    EXPECT_EQ(focusChangedPosts(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(storedWhenPosted, QVariant(u"vipOnly"_s));

    settings.setMode(TriageMode::vipOnly);
    EXPECT_EQ(focusChangedPosts(), 1);

    settings.setModeRawValue(u"Silent"_s); // not a mode: refused
    EXPECT_EQ(settings.mode(), TriageMode::vipOnly);
    settings.setModeRawValue(u"silent"_s);
    EXPECT_EQ(settings.mode(), TriageMode::silent);
    EXPECT_EQ(focusChangedPosts(), 2);
    EXPECT_EQ(onDisk(u"triageMode"_s), QVariant(u"silent"_s));
}

TEST_F(SettingsModelTest, EveryAssignmentWritesItsKeyButOnlyAChangeNotifies)
{
    SettingsModel settings(store(), notifications());
    for (const Setting &s : persistedSettings()) {
        SCOPED_TRACE(s.property);
        // The notify signal is looked up through the meta-object, so each row needs a real
        // property with a NOTIFY signal.
        const QMetaProperty property =
            settings.metaObject()->property(settings.metaObject()->indexOfProperty(s.property));
        // Created anew for each row, so its count starts at 0 and covers this property alone.
        SignalCounter notified(&settings, property.notifySignal());

        // With the file removed, a value found afterwards can only come from the assignment that
        // follows.
        QFile::remove(filePath());
        ASSERT_TRUE(settings.setProperty(s.property, s.defaultValue));
        EXPECT_EQ(notified.count(), 0);
        EXPECT_EQ(
            onDisk(QString::fromLatin1(s.key)), storedForm(s.defaultValue)); // written although unchanged

        ASSERT_TRUE(settings.setProperty(s.property, s.otherValue));
        EXPECT_EQ(notified.count(), 1);
        // The same value once more: the signal count stays at 1, yet the key must be back in the
        // file.
        QFile::remove(filePath());
        ASSERT_TRUE(settings.setProperty(s.property, s.otherValue));
        EXPECT_EQ(notified.count(), 1);
        EXPECT_EQ(onDisk(QString::fromLatin1(s.key)), storedForm(s.otherValue));
    }
    EXPECT_EQ(focusChangedPosts(), 0);
}

TEST_F(SettingsModelTest, AReloadReadsEverySettingBack)
{
    {
        SettingsModel settings(store(), notifications());
        for (const Setting &s : persistedSettings())
            ASSERT_TRUE(settings.setProperty(s.property, s.otherValue)) << s.property;
        settings.setMode(TriageMode::silent);
    }
    // The fixture's store is still open at this point, so a second one finds the values only if
    // they were written at assignment and not held back until the store closes.
    UserDefaults reopened(filePath());
    SettingsModel settings(reopened, notifications());
    for (const Setting &s : persistedSettings()) {
        SCOPED_TRACE(s.property);
        EXPECT_EQ(settings.property(s.property), s.otherValue);
        EXPECT_EQ(reopened.object(QString::fromLatin1(s.key)), storedForm(s.otherValue));
    }
    EXPECT_EQ(settings.mode(), TriageMode::silent);
    // The property compared in the loop is a variant map; the typed getter must give the same
    // entries as plain strings.
    EXPECT_EQ(settings.focusIcons(), (QMap<QString, QString> {{"work", "star.fill"}, {"gym", "bolt.fill"}}));
}

TEST_F(SettingsModelTest, StoredValuesOfAnotherShape)
{
    // Each value is valid JSON but of a type or range its setting doesn't hold. How it is read
    // depends on the setting: some fall back to the default, others are converted.
    seed({{"focusIcons", QVariantMap({{"work", "star.fill"}, {"gym", 3}})}, {"calendarView", 7},
        {"knownFocusLabels", QVariantList({"Work", 2})}, {"showLyrics", "no"}, {"pomodoroWorkMinutes", 50.9},
        {"batteryWarnLevel", qint64(1) << 40}});
    SettingsModel settings(store(), notifications());
    EXPECT_TRUE(settings.focusIcons().isEmpty()); // one value that is not a string empties it all
    EXPECT_EQ(settings.calendarView(), u"today"_s);
    EXPECT_TRUE(settings.knownFocusLabels().isEmpty());
    // The default is true, so false shows that the text was interpreted. QVariant::toBool() would
    // give true for "no".
    EXPECT_FALSE(settings.showLyrics());
    // The fraction is cut off: 50.9 gives 50, not 51 and not the default 25.
    EXPECT_EQ(settings.pomodoroWork(), 50);
    // 2^40 is beyond the range of int and is clamped to 2147483647, neither wrapped round nor
    // replaced by the default 15.
    EXPECT_EQ(settings.batteryWarnLevel(), std::numeric_limits<int>::max());

    // QML cannot put a value that is not a string into the dictionary either.
    SignalCounter notified(&settings, QMetaMethod::fromSignal(&SettingsModel::focusIconsChanged));
    settings.setFocusIconsValue({{"work", "star.fill"}, {"gym", 3}});
    EXPECT_TRUE(settings.focusIcons().isEmpty());
    EXPECT_EQ(notified.count(), 0);
}

// Labels are trimmed and compared without regard to case, and the spelling seen first is kept:
// "ärger" adds nothing after "Ärger". The bare word "Focus" counts as no name, while "Focus 2"
// does.
TEST_F(SettingsModelTest, NoteFocusLabelRemembersEachNamedFocusOnce)
{
    seed({{"knownFocusLabels", QStringList({"Work", "Deep Work"})}});
    SettingsModel settings(store(), notifications());
    const struct
    {
        std::optional<QString> label;
        QStringList known;
    } rows[] = {
        {std::nullopt, {"Work", "Deep Work"}},
        {u""_s, {"Work", "Deep Work"}},
        {u" \n\t"_s, {"Work", "Deep Work"}},
        {u"Focus"_s, {"Work", "Deep Work"}},
        {u" FOCUS "_s, {"Work", "Deep Work"}},
        {u"work"_s, {"Work", "Deep Work"}},
        {u"  DEEP WORK\n"_s, {"Work", "Deep Work"}},
        {u"  Sleep \n"_s, {"Work", "Deep Work", "Sleep"}},
        {u"\u2003Ärger\t"_s, {"Work", "Deep Work", "Sleep", "Ärger"}},
        {u"ärger"_s, {"Work", "Deep Work", "Sleep", "Ärger"}},
        {u"Focus 2"_s, {"Work", "Deep Work", "Sleep", "Ärger", "Focus 2"}},
    };
    // The rows build on each other through one model, so their order matters: each known list
    // includes what earlier rows added.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label.value_or(u"<none>"_s).toStdString());
        settings.noteFocusLabel(r.label);
        EXPECT_EQ(settings.knownFocusLabels(), r.known);
        EXPECT_EQ(onDisk(u"knownFocusLabels"_s).toStringList(), r.known);
    }
}

TEST_F(SettingsModelTest, FocusLabelsStayShortAndFewTheMostRecentKept)
{
    // A store an older version let grow: 40 names, one of them a megabyte long.
    QStringList grown;
    // Index 20 holds the overlong name in place of "Focus 21"; the others run from "Focus 1" to
    // "Focus 40".
    for (int i = 0; i < 40; ++i)
        grown << (i == 20 ? QString(1024 * 1024, u'x') : u"Focus %1"_s.arg(i + 1));
    seed({{"knownFocusLabels", grown}});
    SettingsModel settings(store(), notifications());
    QStringList expected;
    // Dropping the overlong name leaves 39, and keeping the last 32 of these drops the first 7.
    // That leaves "Focus 8" to "Focus 40" without "Focus 21".
    for (int i = 7; i < 40; ++i)
        if (i != 20)
            expected << u"Focus %1"_s.arg(i + 1);
    ASSERT_EQ(expected.size(), 32);
    EXPECT_EQ(settings.knownFocusLabels(), expected);
    EXPECT_EQ(onDisk(u"knownFocusLabels"_s).toStringList(), expected) << "cut back on disk at once";

    // One character over the limit: the label is ignored, not shortened. The next call shows that
    // 64 is still accepted.
    settings.noteFocusLabel(QString(65, u'w'));
    EXPECT_EQ(settings.knownFocusLabels(), expected);
    settings.noteFocusLabel(QString(64, u'w'));
    settings.noteFocusLabel(u"Reading"_s);
    // The list was full at 32, so the two new names push out the two oldest, "Focus 8" and "Focus
    // 9".
    expected.remove(0, 2);
    expected << QString(64, u'w') << u"Reading"_s;
    EXPECT_EQ(settings.knownFocusLabels(), expected);
    EXPECT_EQ(onDisk(u"knownFocusLabels"_s).toStringList(), expected);
}

TEST_F(SettingsModelTest, RunTimeStateIsNeverStored)
{
    SettingsModel settings(store(), notifications());
    SignalCounter labelChanged(&settings, QMetaMethod::fromSignal(&SettingsModel::focusLabelChanged));
    SignalCounter sourceChanged(&settings, QMetaMethod::fromSignal(&SettingsModel::modeSourceChanged));
    // Removes what the constructor wrote, so the check at the end fails if any setter in between
    // touches the store.
    QFile::remove(filePath());

    settings.setFocusLabel(u""_s); // an empty name is a name, not none
    settings.setFocusLabel(u""_s);
    EXPECT_EQ(settings.focusLabelValue(), QVariant(u""_s));
    // An invalid QVariant stands for no label. The count of 2 below is none to empty and empty to
    // none; the repeated empty label adds nothing.
    settings.setFocusLabelValue(QVariant());
    EXPECT_EQ(settings.focusLabel(), std::nullopt);
    EXPECT_EQ(labelChanged.count(), 2);

    settings.setModeSource(TriageSource::focusFilter);
    settings.setModeSourceRawValue(u"focusFilter"_s);
    // An unknown name is ignored and doesn't reset the source. As the call before it repeats the
    // current source, only the first of the three signals.
    settings.setModeSourceRawValue(u"nobody"_s);
    EXPECT_EQ(settings.modeSource(), TriageSource::focusFilter);
    EXPECT_EQ(sourceChanged.count(), 1);

    settings.setMirrorStatus(u"Watching 2 apps"_s);
    settings.setRequestedPrefsPane(u"focus"_s);
    settings.setRequestedPrefsPaneValue(QVariant());
    EXPECT_EQ(settings.requestedPrefsPane(), std::nullopt);
    EXPECT_FALSE(QFile::exists(filePath()));
}

TEST_F(SettingsModelTest, TheStoreEndsWithWhatTheSettingHolds)
{
    // A receiver that answers one change with another: the key must not keep the overridden value.
    SettingsModel settings(store(), notifications());
    // The handler runs inside the outer setShowLyrics(false) and calls the setter again. The
    // nested signal finds the value true and does nothing, so the recursion ends there.
    QObject::connect(&settings, &SettingsModel::showLyricsChanged, &settings, [&] {
        if (!settings.showLyrics())
            settings.setShowLyrics(true);
    });
    settings.setShowLyrics(false);
    EXPECT_TRUE(settings.showLyrics());
    // The nested call stores true first. If the outer call wrote its own false after emitting, the
    // file would disagree with the model and the next launch would load the wrong value.
    EXPECT_EQ(onDisk(u"showLyrics"_s), QVariant(true));
}

} // namespace
} // namespace brevane
