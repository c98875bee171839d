/*
 * Checks the alerts and panel preference panes from both sides: controls must show the stored
 * settings, and using them must change what is stored. PaneTest loads a pane's QML offscreen,
 * finds its controls by name and works them through their signals. CalendarsCardTest loads no QML
 * and runs the panel's model over a real calendar model with a fake store; its tests prepare the
 * store and defaults first and then call start().
 */
#include "app/calendar/calendar_model.h"
#include "app/prefs/panel_pane_model.h"
#include "tests/app/prefs/prefs_rig.h"
#include "tests/fakes/fake_calendar_store.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// A pane loaded offscreen over the rig's settings.
struct PaneTest : ::testing::Test
{
    // Must come first in a test, since the other helpers search below the view it stores. Settings
    // that the pane should find at load are set before it.
    QQuickItem *load(const char *pane)
    {
        view = rig.load("import Brevane\n"_ba + pane + " { width: 510; height: 2400 }\n");
        EXPECT_NE(view, nullptr) << rig.qml.errors().toStdString();
        return view;
    }
    // A missing item is recorded as a failure. Tests that expect a control to be gone therefore
    // call child() and compare with null.
    [[nodiscard]] QQuickItem *item(const char *name) const
    {
        QQuickItem *found = child(view, name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    [[nodiscard]] bool checked(const char *toggle) const
    {
        return item(toggle)->property("checked").toBool();
    }
    // isEnabled() is also false when a parent item is disabled, so it makes no difference whether
    // the control itself or a group around it is dimmed.
    [[nodiscard]] bool enabled(const char *control) const { return item(control)->isEnabled(); }
    // Flips a toggle as a person would, through its switch.
    void flip(const char *toggle) const
    {
        QQuickItem *control = child(item(toggle), "toggleSwitch");
        // In Qt Quick Controls, toggle() called from code changes the state but does not emit
        // toggled, which is kept for a person's action. The signal is therefore invoked as well,
        // so that its handler runs.
        QMetaObject::invokeMethod(control, "toggle");
        QMetaObject::invokeMethod(control, "toggled");
        // What a Loader let go of goes at the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Emits the picker's signal directly and does not check that the value is among its options.
    void pick(const char *picker, const QVariant &value) const
    {
        QMetaObject::invokeMethod(item(picker), "picked", Q_ARG(QVariant, value));
    }
    [[nodiscard]] QVariantList optionValues(const char *picker) const
    {
        QVariantList values;
        for (const QVariant &option : item(picker)->property("options").toList())
            values << option.toMap().value(u"value"_s);
        return values;
    }

    PrefsRig rig;
    QQuickItem *view = nullptr;
};

using AlertsPaneTest = PaneTest;

TEST_F(AlertsPaneTest, AFreshInstallShowsTheDefaults)
{
    load("AlertsPane");
    const std::pair<const char *, bool> toggles[] = {{"showCardsInNotch", true}, {"showCardsInCenter", false},
        {"edgeFlash", true}, {"meetingAlerts", true}, {"showOTP", true}, {"autoCopyOTP", false},
        {"cardSounds", true}, {"soundVIP", true}, {"soundUrgent", true}, {"soundMeeting", true},
        {"soundOTP", false}, {"soundAgent", true}, {"soundTimer", true}, {"batteryAlerts", true},
        {"batteryFullAlert", false}};
    for (const auto &[name, on] : toggles)
        EXPECT_EQ(checked(name), on) << name;
    // Off by default but still usable, because showOTP, the switch it depends on, is on.
    EXPECT_TRUE(enabled("autoCopyOTP"));
    EXPECT_EQ(item("batteryWarnLevel")->property("value"), 15);
    EXPECT_EQ(item("batteryCriticalLevel")->property("value"), 5);
    EXPECT_EQ(item("batteryTempAlert")->property("value"), 0);
    // The defaults 15, 5 and 0 checked above each appear in their list, so each picker has an
    // option to show as chosen.
    EXPECT_EQ(optionValues("batteryWarnLevel"), (QVariantList {10, 15, 20, 25}));
    EXPECT_EQ(optionValues("batteryCriticalLevel"), (QVariantList {3, 5, 8, 10}));
    EXPECT_EQ(optionValues("batteryTempAlert"), (QVariantList {0, 40, 45}));
}

TEST_F(AlertsPaneTest, MastersDimOrRemoveTheirControlsAndKeepTheirValues)
{
    // Both are off by default. Turning them on first lets the test tell a kept value from one that
    // fell back to its default.
    rig.settings.setAutoCopyOTP(true);
    rig.settings.setSoundOTP(true);
    load("AlertsPane");

    flip("showOTP");
    EXPECT_FALSE(rig.settings.showOTP());
    EXPECT_FALSE(enabled("autoCopyOTP"));
    EXPECT_TRUE(rig.settings.autoCopyOTP()) << "dimmed, not changed";
    flip("showOTP");
    EXPECT_TRUE(enabled("autoCopyOTP"));
    EXPECT_TRUE(checked("autoCopyOTP"));

    // The sound rows leave the item tree instead of being disabled. flip() also delivers the
    // deferred deletes, so the lookups that follow find nothing.
    flip("cardSounds");
    EXPECT_EQ(child(view, "soundVIP"), nullptr) << "removed, not dimmed";
    EXPECT_EQ(child(view, "soundOTPNote"), nullptr);
    // The rows are created again and read the stored settings, so soundOTP comes back on, as set
    // at the start, and not at its default.
    rig.settings.setCardSounds(true); // from elsewhere: the page follows
    EXPECT_TRUE(checked("soundOTP"));

    flip("batteryAlerts");
    for (const char *name :
        {"batteryWarnLevel", "batteryCriticalLevel", "batteryFullAlert", "batteryTempAlert"})
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_EQ(rig.settings.batteryWarnLevel(), 15);
}

TEST_F(AlertsPaneTest, PickersStoreTheirTagsWithoutCheckingEachOther)
{
    load("AlertsPane");
    pick("batteryWarnLevel", 10);
    // Both lists offer 10, so a person can make the critical level equal to the warning level.
    // Each picker stores its value as picked and leaves the other's alone.
    pick("batteryCriticalLevel", 10);
    pick("batteryTempAlert", 45);
    EXPECT_EQ(rig.defaults.object(u"batteryWarnLevel"_s), 10);
    EXPECT_EQ(rig.defaults.object(u"batteryCriticalLevel"_s), 10);
    EXPECT_EQ(rig.defaults.object(u"batteryTempAlert"_s), 45);
    // After 45, picking 0 must store a real 0.
    pick("batteryTempAlert", 0);
    EXPECT_EQ(rig.defaults.object(u"batteryTempAlert"_s), 0);

    flip("showCardsInNotch");
    // Two flips go from off to on and back to off. With the notch flipped off above, both places
    // can be off at once, and neither switch turns the other on.
    flip("showCardsInCenter");
    flip("showCardsInCenter");
    EXPECT_FALSE(rig.defaults.object(u"showCardsInNotch"_s).toBool());
    EXPECT_FALSE(rig.defaults.object(u"showCardsInCenter"_s).toBool());
}

TEST_F(AlertsPaneTest, EachPreviewButtonPostsItsKindAlsoWithBatteryAlertsOff)
{
    // Turned off before the load, so the pane starts with battery alerts off and the previews must
    // work regardless.
    rig.settings.setBatteryAlerts(false);
    load("AlertsPane");
    QStringList kinds;
    ObservationToken token =
        rig.notifications.observe(u"BrevanePreviewBatteryCard"_s, nullptr, [&](const QVariantMap &info) {
            EXPECT_EQ(info.size(), 1);
            kinds << info.value(u"kind"_s).toString();
        });
    for (const char *button :
        {"preview_warn", "preview_critical", "preview_full", "preview_health", "preview_hot"}) {
        // Checked separately, because invoking the clicked signal below would work on a disabled
        // button too.
        EXPECT_TRUE(enabled(button)) << button;
        QMetaObject::invokeMethod(item(button), "clicked");
    }
    EXPECT_EQ(kinds, (QStringList {u"warn"_s, u"critical"_s, u"full"_s, u"health"_s, u"hot"_s}));
}

using PanelPaneTest = PaneTest;

TEST_F(PanelPaneTest, LyricsFollowNowPlayingAndTheSteppersFollowTheTimer)
{
    // Set to off beforehand, so that turning Now Playing off and on again would show up if it
    // switched lyrics on.
    rig.settings.setShowLyrics(false);
    load("PanelPane");
    flip("showNowPlaying");
    EXPECT_FALSE(enabled("showLyrics"));
    EXPECT_FALSE(rig.settings.showLyrics());
    flip("showNowPlaying");
    EXPECT_TRUE(enabled("showLyrics"));
    EXPECT_FALSE(checked("showLyrics")) << "its own value kept";

    QQuickItem *spin = child(item("pomodoroWork"), "stepperSpin");
    EXPECT_EQ(spin->property("from"), 1);
    EXPECT_EQ(spin->property("to"), 120);
    EXPECT_EQ(child(item("pomodoroWork"), "stepperValue")->property("text"), u"25 min"_s);
    // As with the switches, increase() changes the number without the signal for a person's edit,
    // so valueModified is invoked to have it stored: 25 becomes 26.
    QMetaObject::invokeMethod(spin, "increase");
    QMetaObject::invokeMethod(spin, "valueModified");
    EXPECT_EQ(rig.defaults.object(u"pomodoroWorkMinutes"_s), 26);

    // The steppers are removed with the timer, unlike the lyrics switch, which is only disabled.
    flip("showTimer");
    EXPECT_EQ(child(view, "pomodoroWork"), nullptr);
    EXPECT_EQ(child(view, "pomodoroLongBreak"), nullptr);
}

// The calendars card over a real calendar model and a fake store.
struct CalendarsCardTest : ::testing::Test
{
    void SetUp() override
    {
        // Two calendars share an account and the third has none, which puts it in a group called
        // "Other". Only one has a color.
        store.setCalendars({
            {u"work"_s, u"Work"_s, u"Office"_s, 0xff3366ffu},
            {u"team"_s, u"Team"_s, u"Office"_s, std::nullopt},
            {u"home"_s, u"home"_s, {}, std::nullopt},
        });
    }
    // Kept out of SetUp so that a test can first choose hidden calendars, access or an empty
    // store. The panel model is created after the calendar list has been read, so its groups are
    // complete when the first check runs.
    void start()
    {
        calendar = std::make_unique<CalendarModel>(store, scheduler, defaults);
        calendar->start();
        // The calendar list is read on the model's queue.
        ASSERT_TRUE(waitUntil([this] { return calendar->fetchesInFlightForTesting() == 0; }));
        panel = std::make_unique<PanelPaneModel>(calendar.get());
    }
    [[nodiscard]] QVariantMap group(int index) const { return panel->calendarGroups().value(index).toMap(); }

    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath(u"defaults.json"_s)};
    ManualScheduler scheduler;
    FakeCalendarStore store;
    // Declared before panel, which gets a plain pointer to it, so the panel is destroyed first.
    std::unique_ptr<CalendarModel> calendar;
    std::unique_ptr<PanelPaneModel> panel;
};

TEST_F(CalendarsCardTest, OneCollapsedGroupPerAccountCountingWhatShows)
{
    defaults.setValue(u"hiddenCalendarIDs"_s, QStringList {u"team"_s});
    start();
    ASSERT_EQ(panel->calendarGroups().size(), 2);
    EXPECT_EQ(group(0).value(u"account"_s), u"Office"_s);
    // One of the account's two calendars is in the hidden list, which leaves "1 of 2 shown".
    EXPECT_EQ(group(0).value(u"shownText"_s), u"1 of 2 shown"_s);
    EXPECT_FALSE(group(0).value(u"expanded"_s).toBool());
    EXPECT_EQ(group(1).value(u"account"_s), u"Other"_s);

    panel->setAccountExpanded(u"Office"_s, true);
    // A copy of the rows as they are now. The checks after later changes call group() again to see
    // the new state.
    const QVariantList rows = group(0).value(u"calendars"_s).toList();
    ASSERT_EQ(rows.size(), 2);
    // In the calendar model's order: by title within the account.
    EXPECT_EQ(rows.at(0).toMap().value(u"title"_s), u"Team"_s);
    EXPECT_FALSE(rows.at(0).toMap().value(u"shown"_s).toBool());
    EXPECT_TRUE(rows.at(1).toMap().value(u"shown"_s).toBool());
    EXPECT_EQ(rows.at(0).toMap().value(u"accessibleLabel"_s), u"Team, Office calendar"_s);

    // Hiding adds the id to the end of the stored list, and showing removes just that id: team,
    // then team and work, then work alone.
    panel->setCalendarShown(u"work"_s, false);
    EXPECT_EQ(group(0).value(u"shownText"_s), u"0 of 2 shown"_s) << "the group stays";
    EXPECT_EQ(defaults.object(u"hiddenCalendarIDs"_s).toStringList(), (QStringList {u"team"_s, u"work"_s}));
    panel->setCalendarShown(u"team"_s, true);
    EXPECT_EQ(defaults.object(u"hiddenCalendarIDs"_s).toStringList(), QStringList {u"work"_s});
    EXPECT_TRUE(panel->calendarsNote().isEmpty());
}

TEST_F(CalendarsCardTest, WithoutCalendarsOnlyTheAccessNoteShows)
{
    // Replaces the three calendars from SetUp before the model reads them.
    store.setCalendars({});
    store.setAccess(CalendarAccess::fullAccess);
    start();
    EXPECT_TRUE(panel->calendarGroups().isEmpty());
    EXPECT_EQ(panel->calendarsNote(), u"No calendars found on this computer."_s);
    store.setAccess(CalendarAccess::denied);
    // The new access takes effect through refresh(), and the note is right as soon as that
    // returns, without waiting for another read of the calendars.
    calendar->refresh();
    EXPECT_EQ(panel->calendarsNote(), u"Turn on Calendar access to choose which calendars show."_s);
}

} // namespace
} // namespace brevane
