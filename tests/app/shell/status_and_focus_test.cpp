/*
 * Runs the status menu and the Focus synchronisation together in one process, with fakes for the
 * tray, session power and clock. An applied filter normally travels from the service through an
 * announcement on the notification center into the settings, and from there to the menu and the
 * card model. When the announcement is lost, or when a filter is cleared, the sync reads the
 * service's current filter instead and corrects the settings. The tests push from one end, by
 * applying, clearing, posting, waking or advancing the clock, and check the settings, tray, cards
 * and log at the other. A rig has to be launched before its tray shows an item or its sync reacts.
 */
#include "app/cards/activity_model.h"
#include "app/cards/focus_filter.h"
#include "app/cards/settings_model.h"
#include "app/shell/focus_sync.h"
#include "app/shell/status_menu.h"
#include "platform/defaults/user_defaults.h"
#include "platform/focus/focus_filter_service.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/fake_session_power.h"
#include "tests/fakes/fake_status_tray.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/thread_names.h"

#include <QColor>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdlib>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The status menu and the Focus synchronisation over one settings model and card model, a fake tray,
// the Focus filter service unpublished (a script's Apply is service.apply) and a manual clock.
struct FocusRig
{
    // The callbacks set up here capture this, so a rig has to stay at the address where it was
    // built. The menu is made before the sync because the sync's last callback goes through the
    // menu pointer.
    FocusRig()
    {
        // The card model gets a callback, not a value, so it sees the mode the settings hold at
        // the moment it asks.
        activity.triageMode = [this] { return settings.mode(); };
        StatusMenu::Actions actions;
        // Each action only appends its word, which lets a test compare which actions ran and in
        // what order.
        actions.openFocusSettings = [this] { opened << u"focus"_s; };
        actions.openHistory = [this] { opened << u"history"_s; };
        actions.openPreferences = [this] { opened << u"preferences"_s; };
        actions.showOnboarding = [this] { opened << u"onboarding"_s; };
        actions.checkForUpdates = [this] { opened << u"updates"_s; };
        actions.quit = [this] { opened << u"quit"_s; };
        menu = std::make_unique<StatusMenu>(tray, settings, defaults, actions, u"2.1"_s);
        sync = std::make_unique<FocusSync>(
            settings, activity, defaults, notifications, scheduler,
            [this]() -> std::optional<BrevaneFocusFilter::Applied> {
                // Counted before the service is asked, so a read that finds no filter counts too,
                // as the one at launch does.
                ++reads;
                if (const auto applied = service.current())
                    return BrevaneFocusFilter::Applied {toTriageMode(applied->mode), applied->label};
                // Empty means that no filter is applied. If the settings still carry one, the sync
                // then takes them back to everything.
                return std::nullopt;
            },
            [this] { menu->refresh(); });
    }

    // The item is built before the observers are registered, so a refresh set off by the sync has
    // a menu to work on. By the end the service has been read exactly once.
    void launch()
    {
        sync->noteLaunchMode();
        menu->rebuild();
        sync->registerObservers();
        sync->followClears(service);
        sync->startPolling(&power);
    }

    // Needs an item in the tray: current() is null while the icon is hidden, so a test of that
    // state asks the tray directly.
    [[nodiscard]] const FakeStatusTray::Shown &shown() const { return *tray.current(); }
    [[nodiscard]] QString firstLine() const { return shown().menu.at(StatusMenu::focusLine).title; }
    [[nodiscard]] bool setupLineVisible() const
    {
        return shown().menu.at(StatusMenu::focusSetupLine).visible;
    }

    // Whether the cards are held depends on the mode at the time of posting, so a quiet mode has
    // to be set first. The cards are identical, yet three of them count as three held.
    void holdVIPCards(int count)
    {
        for (int i = 0; i < count; ++i) {
            ActivityItem card;
            card.title = u"Ana"_s;
            card.persistent = true;
            card.holdPolicy = HoldPolicy::vip;
            activity.post(card);
        }
    }

    // Members are built from top to bottom and destroyed in reverse, so the order matters: the
    // directory comes before the defaults stored in it, and the defaults and notifications before
    // the settings that use them. The menu and the sync come last and are destroyed first, while
    // all they refer to still exists.
    TempHome home;
    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath(u"defaults.json"_s)};
    ManualScheduler scheduler;
    NotificationCenter notifications;
    SettingsModel settings {defaults, notifications};
    ActivityModel activity {scheduler};
    FakeStatusTray tray;
    FakeSessionPower power;
    // False: the announcement of an applied filter is lost, only a read finds it.
    bool announce = true;
    // Runs when a filter is applied. The service keeps the filter either way, so with announce off
    // current() still returns it although nothing reached the notification center.
    FocusFilterService service {[this](TriageModeAppEnum mode, const QString &label) {
        if (announce)
            BrevaneFocusFilter {mode, label}.perform(notifications);
    }};
    QStringList opened;
    int reads = 0;
    std::unique_ptr<StatusMenu> menu;
    std::unique_ptr<FocusSync> sync;
};

TEST(StatusMenuTest, TheMenuReadsLineByLineAndEachLineDoesItsJob)
{
    FocusRig rig;
    rig.launch();
    EXPECT_TRUE(rig.shown().hasIcon);
    EXPECT_EQ(rig.shown().iconsSet, 1) << "a new item's image is drawn and handed over once";
    struct Line
    {
        QString title;
        QString shortcut;
        bool enabled;
        bool separator;
        bool visible = true;
    };
    // Rows are matched by index, so their order is part of the check. The hidden line keeps its
    // place among the eleven.
    const QList<Line> expected = {
        {u"Everything gets through"_s, {}, false, false},
        {u"Set up a Focus…"_s, {}, true, false},
        {{}, {}, true, true},
        {u"Recent Notifications…"_s, u"Ctrl+R"_s, true, false},
        {u"Brevane Preferences…"_s, u"Ctrl+,"_s, true, false},
        {u"Setup Guide…"_s, {}, true, false},
        // One way to the Focus steps at a time: this one once a Focus was used.
        {u"Focus Settings…"_s, {}, true, false, false},
        {u"Check for Updates…"_s, {}, true, false},
        {{}, {}, true, true},
        {u"Brevane 2.1"_s, {}, false, false},
        {u"Quit Brevane"_s, u"Ctrl+Q"_s, true, false},
    };
    const QList<StatusMenuEntry> &menu = rig.shown().menu;
    // Stops the test on a mismatch, because the loop runs to the menu's size and would read past
    // the end of a shorter table.
    ASSERT_EQ(menu.size(), expected.size());
    for (qsizetype i = 0; i < menu.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(menu[i].separator, expected[i].separator);
        if (expected[i].separator)
            continue;
        EXPECT_EQ(menu[i].title, expected[i].title);
        EXPECT_EQ(menu[i].shortcut, expected[i].shortcut);
        EXPECT_EQ(menu[i].enabled, expected[i].enabled);
        EXPECT_EQ(menu[i].visible, expected[i].visible);
        // A line has a handler exactly when it is enabled: the first line and the version line
        // have none, while the hidden Focus Settings… line has one.
        EXPECT_EQ(bool(menu[i].triggered), expected[i].enabled);
    }
    EXPECT_EQ(rig.shown().toolTip, u"Brevane"_s);

    ASSERT_TRUE(rig.shown().activated) << "a left click on the icon";
    rig.shown().activated();
    EXPECT_EQ(rig.opened, QStringList {u"preferences"_s});
    // Without this the click's "preferences" would stand in front of the six words compared below.
    rig.opened.clear();

    for (const QString &title : {u"Set up a Focus…"_s, u"Recent Notifications…"_s, u"Brevane Preferences…"_s,
             u"Setup Guide…"_s, u"Check for Updates…"_s, u"Quit Brevane"_s})
        EXPECT_TRUE(rig.tray.choose(title)) << title.toStdString();
    // The line has a handler, as checked above, but being hidden it cannot be chosen and adds no
    // second "focus" to the list.
    EXPECT_FALSE(rig.tray.choose(u"Focus Settings…"_s)) << "not beside Set up a Focus…";
    EXPECT_EQ(rig.opened,
        (QStringList {u"focus"_s, u"history"_s, u"preferences"_s, u"onboarding"_s, u"updates"_s, u"quit"_s}));
}

// Trays are dark on some desktops and light on others: a drawn symbol stands out from both. Drawing
// it starts none of Qt's pool threads, which would stay half a minute after every start.
TEST(StatusMenuTest, DrawnSymbolsReadOnDarkAndLightTrays)
{
    // Lets pool threads left by earlier tests finish and go, so that the count starts at zero and
    // a later thread can only come from the drawing.
    QThreadPool::globalInstance()->waitForDone();
    const QString pooled = QStringLiteral("Thread (pooled)");
    ASSERT_EQ(threadsNamed(pooled), 0);
    for (const QString &symbol : {u"dot.radiowaves.up.forward"_s, u"moon.fill"_s, u"circle.fill"_s}) {
        SCOPED_TRACE(symbol.toStdString());
        const QIcon icon = StatusMenu::drawSymbol(symbol);
        ASSERT_FALSE(icon.isNull()) << "the symbol font is missing";
        EXPECT_EQ(threadsNamed(pooled), 0);
        for (const QColor tray :
            {QColor(Qt::black), QColor(0x30, 0x30, 0x30), QColor(0xf0, 0xf0, 0xf0), QColor(Qt::white)}) {
            SCOPED_TRACE(tray.name().toStdString());
            // As small as a tray draws it.
            QImage shown(22, 22, QImage::Format_RGB32);
            // The image starts in the tray's colour, so pixels the icon leaves transparent differ
            // from it by 0 and do not count.
            shown.fill(tray);
            QPainter painter(&shown);
            painter.drawPixmap(0, 0, icon.pixmap(22, 22));
            painter.end();
            int standingOut = 0;
            // Counts pixels whose grey is more than 100 away from the tray's. Against 0x30 (48)
            // that takes a grey of 149 or more, against 0xf0 (240) one of 139 or less. No single
            // grey meets both, so the symbol needs light and dark parts.
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x)
                    standingOut += std::abs(qGray(shown.pixel(x, y)) - qGray(tray.rgb())) > 100 ? 1 : 0;
            }
            // At least 20 of the 484 pixels have to stand out on each tray colour.
            EXPECT_GE(standingOut, 20);
        }
    }
}

TEST(StatusMenuTest, HiddenIconSettingRemovesTheItemAndSwitchingBackMakesAFreshOne)
{
    FocusRig rig;
    rig.launch();
    ASSERT_EQ(rig.tray.made(), 1);
    rig.settings.setMenuBarIcon(u"hidden"_s);
    // The test rebuilds after each change of the setting and looks at the tray only then.
    rig.menu->rebuild();
    EXPECT_EQ(rig.tray.current(), nullptr);
    rig.settings.setMenuBarIcon(u"signal"_s);
    rig.menu->rebuild();
    ASSERT_NE(rig.tray.current(), nullptr);
    // made() counts the items created so far, so 2 shows that a new item was made and the old one
    // was not brought back.
    EXPECT_EQ(rig.tray.made(), 2);
    EXPECT_EQ(rig.shown().menu.size(), StatusMenu::lineCount);
}

TEST(FocusSyncTest, AFocusTurnsSilentThenEndsAndYoureBackCountsWhatWasHeld)
{
    FocusRig rig;
    LogCapture log;
    rig.launch();
    // Held before the Focus: not counted for its quiet period.
    rig.settings.setMode(TriageMode::vipOnly);
    rig.settings.setMode(TriageMode::silent);
    rig.holdVIPCards(2);
    rig.settings.setMode(TriageMode::everything);
    // Leaving the quiet mode put up one card for the two held ones. With it dismissed the model is
    // empty, and the next card can only come from the Focus below.
    rig.activity.dismiss(rig.activity.current()->id);
    ASSERT_EQ(rig.activity.current(), std::nullopt);
    ASSERT_EQ(rig.activity.heldCount(), 0);

    rig.service.apply(TriageModeAppEnum::silent, u"Sleep"_s);
    EXPECT_TRUE(log.contains(u"Brevane: Focus filter applied mode=silent label=Sleep present=true"_s));
    EXPECT_EQ(rig.settings.mode(), TriageMode::silent);
    EXPECT_EQ(rig.settings.modeSource(), TriageSource::focusFilter);
    // This stored flag outlives the Focus itself, which is why the setup line is still gone after
    // the clear at the end.
    EXPECT_TRUE(rig.defaults.boolValue(u"hasUsedFocusFilter"_s));
    EXPECT_FALSE(rig.setupLineVisible());
    EXPECT_TRUE(rig.shown().menu[StatusMenu::focusSettingsLine].visible) << "Focus Settings… in its place";
    EXPECT_EQ(rig.firstLine(), u"Nothing gets through · Sleep Focus"_s);
    EXPECT_EQ(rig.shown().description, u"Brevane: Sleep Focus is on"_s);
    // The count starts again from zero: with the three cards below the message has to say 3, where
    // a running total would say 5.
    EXPECT_EQ(rig.activity.heldCount(), 0);

    rig.holdVIPCards(3);
    ASSERT_EQ(rig.activity.heldCount(), 3);
    // The Focus ends: the desktop's Clear takes effect at once, without waiting for the poll.
    rig.service.clear();
    EXPECT_TRUE(log.contains(u"Brevane: Focus resync (clear) corrected silent -> everything"_s));
    EXPECT_EQ(rig.settings.mode(), TriageMode::everything);
    EXPECT_EQ(rig.settings.modeSource(), TriageSource::unset);
    EXPECT_EQ(rig.settings.focusLabel(), std::nullopt);
    ASSERT_TRUE(rig.activity.current().has_value());
    const ActivityItem &card = *rig.activity.current();
    EXPECT_EQ(card.title, u"You're back"_s);
    EXPECT_EQ(card.message, u"3 notifications held while you were focused."_s);
    EXPECT_EQ(card.symbol, u"bell.badge.fill"_s);
    EXPECT_EQ(card.duration, 6);
    EXPECT_FALSE(card.persistent);
    EXPECT_EQ(card.holdPolicy, HoldPolicy::never);
    EXPECT_EQ(rig.activity.heldCount(), 0);
    EXPECT_EQ(rig.firstLine(), u"Everything gets through"_s);
    EXPECT_EQ(rig.shown().toolTip, u"Brevane"_s);
    // The setup line stays gone once a filter was ever used.
    EXPECT_FALSE(rig.setupLineVisible());
}

TEST(FocusSyncTest, ALabelCannotForgeALogLineAndAClearWithNothingToEndChangesNothing)
{
    FocusRig rig;
    LogCapture log;
    rig.launch();
    // The label holds a line break followed by text shaped like a log line of its own. The break
    // is written as a backslash and an n, so the whole label stays within one entry.
    rig.service.apply(TriageModeAppEnum::triage, u"Work\nBrevane: Focus filter applied mode=everything"_s);
    EXPECT_EQ(log.lines().filter(u"Brevane: Focus filter applied"_s),
        QStringList {u"Brevane: Focus filter applied mode=triage label=Work\\nBrevane: Focus filter applied "
                     "mode=everything present=true"_s});
    // Cleared while the settings still say nothing was applied: the clear changes nothing, and the
    // poll stays quiet too.
    rig.settings.setMode(TriageMode::everything);
    rig.settings.setModeSource(TriageSource::unset);
    rig.settings.setFocusLabel(std::nullopt);
    log.clear();
    // Only the settings were reset above. The service still holds the triage filter, so this clear
    // does drop something, but the settings already match the result.
    rig.service.clear();
    rig.scheduler.advance(FocusSync::kPollInterval);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u"\n").toStdString();
}

TEST(FocusSyncTest, QuietPeriodsCountAcrossQuietModesAndSayOneOrNothing)
{
    struct Case
    {
        const char *name;
        int held;
        // Empty when no card at all is expected, as opposed to a card without text.
        std::optional<QString> message;
    };
    for (const Case &c : {Case {"one held", 1, u"1 notification held while you were focused."_s},
             Case {"nothing held", 0, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        FocusRig rig;
        rig.launch();
        // The quiet period starts here, goes on through silent and ends with everything, so a card
        // held in its second half still counts.
        rig.settings.setMode(TriageMode::triage);
        rig.settings.setMode(TriageMode::silent); // still quiet: the count goes on
        rig.holdVIPCards(c.held);
        rig.settings.setMode(TriageMode::everything);
        if (c.message) {
            ASSERT_TRUE(rig.activity.current().has_value());
            EXPECT_EQ(rig.activity.current()->message, c.message);
        } else {
            EXPECT_FALSE(rig.activity.current().has_value());
        }
    }
}

TEST(FocusSyncTest, AnnouncementsWithoutAKnownModeChangeNothing)
{
    FocusRig rig;
    rig.launch();
    // Posted straight to the notification center, because the service takes an enum and could not
    // carry these: an unknown mode name, no mode at all, and a number in place of a name.
    for (const QVariantMap &info : {QVariantMap {{u"mode"_s, u"loud"_s}, {u"label"_s, u"Work"_s}},
             QVariantMap {{u"label"_s, u"Work"_s}}, QVariantMap {{u"mode"_s, 2}}})
        rig.notifications.post(u"BrevaneFocusFilterChanged"_s, info);
    EXPECT_EQ(rig.settings.mode(), TriageMode::everything);
    EXPECT_FALSE(rig.defaults.boolValue(u"hasUsedFocusFilter"_s));
    EXPECT_TRUE(rig.setupLineVisible());

    // An unnamed Focus: the label is kept, the item names "a desktop Focus".
    rig.notifications.post(
        u"BrevaneFocusFilterChanged"_s, {{u"mode"_s, u"triage"_s}, {u"label"_s, u"Focus"_s}});
    EXPECT_EQ(rig.settings.focusLabel(), u"Focus"_s);
    EXPECT_EQ(rig.firstLine(), u"VIPs, codes, and anything urgent · a desktop Focus"_s);
}

TEST(FocusSyncTest, ResyncWritesNothingWhenTheSettingsAgreeAndRunsAtLaunchAndWake)
{
    FocusRig rig;
    LogCapture log;
    rig.launch();
    EXPECT_EQ(rig.reads, 1);
    // An announced filter is taken over without a read, so the count stays at 1 here. The poll
    // makes it 2 and the wake 3.
    rig.service.apply(TriageModeAppEnum::vipOnly, u"Work"_s);
    // The file's raw bytes once the filter is stored, to be compared after the poll and the wake.
    // A file that cannot be opened gives an empty array.
    const QByteArray before = [&] {
        QFile file(rig.defaults.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    log.clear();
    rig.scheduler.advance(FocusSync::kPollInterval);
    rig.power.wake();
    EXPECT_EQ(rig.reads, 3);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u"\n").toStdString();
    QFile file(rig.defaults.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);

    // A filter applied while asleep, its announcement lost, is picked up at wake.
    rig.announce = false;
    rig.service.apply(TriageModeAppEnum::silent, u"Work"_s);
    // The service already says silent, and the settings still say vipOnly. The change after the
    // wake therefore comes from the read.
    EXPECT_EQ(rig.settings.mode(), TriageMode::vipOnly);
    rig.power.wake();
    EXPECT_EQ(rig.settings.mode(), TriageMode::silent);
    EXPECT_TRUE(log.contains(u"Brevane: Focus resync (wake) corrected vipOnly -> silent"_s));
    // One poll pending at any time: the clock at rest wakes the process once per interval.
    EXPECT_EQ(rig.scheduler.pendingCount(), 1);
}

TEST(FocusSyncTest, TheAppliedFilterSurvivesARestartWithinTheSession)
{
    FocusRig rig;
    // Set up before the first apply, since from here on an apply on this service writes the file
    // and a clear removes it.
    FocusFilterMemory::keep(rig.service);
    rig.launch();
    rig.service.apply(TriageModeAppEnum::vipOnly, u"Work"_s);
    ASSERT_TRUE(QFile::exists(FocusFilterMemory::path()));
    // Neither the group nor other users may read the file, so both bits have to be off.
    EXPECT_EQ(QFile(FocusFilterMemory::path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    int performed = 0;
    // Plays the service of a restarted process: it starts with no filter and knows the earlier one
    // only through the file.
    FocusFilterService next {[&](TriageModeAppEnum mode, const QString &label) {
        ++performed;
        EXPECT_EQ(mode, TriageModeAppEnum::vipOnly);
        EXPECT_EQ(label, u"Work"_s);
    }};
    // Restoring does two things: it runs the callback once, as an apply would, and makes the
    // filter current again.
    EXPECT_TRUE(FocusFilterMemory::restore(next));
    EXPECT_EQ(performed, 1);
    EXPECT_EQ(next.current(), (FocusFilterService::Applied {TriageModeAppEnum::vipOnly, u"Work"_s}));

    rig.service.clear();
    EXPECT_FALSE(QFile::exists(FocusFilterMemory::path()));
    FocusFilterService after {[](TriageModeAppEnum, const QString &) {}};
    // With the file gone there is nothing to restore, and the result says so.
    EXPECT_FALSE(FocusFilterMemory::restore(after));
}

} // namespace
} // namespace brevane
