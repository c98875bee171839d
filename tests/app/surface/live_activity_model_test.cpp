/*
 * Feeds the live-activity model from settings, held cards, a calendar, now playing and a focus
 * timer, all on a manual clock, and checks the list of kinds and the values it publishes. A test
 * changes an input and then settles the rig, which delivers queued values before it moves the
 * clock. Settings, held cards and the meeting take effect at once, while timer and music values
 * arrive only with that settling. Log lines, signal counts and the number of pending scheduler
 * entries show that nothing is published twice or left running.
 */
#include "app/calendar/calendar_model.h"
#include "app/calendar/focus_timer_model.h"
#include "app/cards/activity_model.h"
#include "app/cards/settings_model.h"
#include "app/media/now_playing_model.h"
#include "app/surface/live_activity_model.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <ostream>

#include <gtest/gtest.h>

// Readable failures: texts as texts, not as arrays of UTF-16 units.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads stand in the global
// namespace beside Qt's types. Inside brevane they would not be found.
static void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// Every input of the live-activity model, real where the model is real (the
// settings over a private defaults file, the card model) and set by hand where
// its source comes later, on one manual clock.
struct Rig
{
    Rig()
    {
        // Every VIP card is held and counted.
        activity.triageMode = [] { return TriageMode::silent; };
    }

    // Separate from the constructor so that a test can set up sources before the model exists, as
    // SourcesActiveAtCreation does. Until this has run, model is null and kinds() must not be
    // called.
    void make()
    {
        model =
            std::make_unique<LiveActivityModel>(settings, activity, calendar, nowPlaying, timer, scheduler);
        // Connected once the model is built, so kindsChanges counts only changes after creation.
        QObject::connect(model.get(), &LiveActivityModel::kindsChanged, [this] { ++kindsChanges; });
    }

    void holdVIP(const QString &name, std::optional<QString> imagePath = std::nullopt)
    {
        // The VIP hold policy together with the silent triage mode makes the card held rather than
        // shown. Without an imagePath the held VIP has no picture.
        activity.post(ActivityItem {.title = name, .holdPolicy = HoldPolicy::vip, .imagePath = imagePath});
    }

    [[nodiscard]] CalEvent meeting(const QString &title, double secondsAhead) const
    {
        // The start is relative to the manual clock, so a countdown depends only on how far the
        // test advances it. 541 becomes 541000 ms; a fraction of a millisecond is cut off.
        const QDateTime start = scheduler.now().addMSecs(qint64(secondsAhead * 1000));
        // The title doubles as the id, so two meetings with one title differ only in their times.
        // That is how a step can move "Standup" from 300 s to 240 s ahead.
        return CalEvent {.id = title, .title = title, .start = start, .end = start.addSecs(1800)};
    }

    [[nodiscard]] RunningSpan span(bool paused = false) const
    {
        // A paused span is paused at the very moment it starts, so no time has run on it. A
        // running span is told apart only by its empty pausedAt.
        return RunningSpan {
            .start = scheduler.now(), .pausedAt = paused ? std::optional(scheduler.now()) : std::nullopt};
    }

    void play(const QString &title, bool playing = true, std::optional<double> duration = 200)
    {
        // The artist is fixed, so a test makes another track by changing the title. Changing only
        // the duration republishes the same track.
        nowPlaying.setInfo(
            NowPlayingInfo {.title = title, .artist = u"Band"_s, .playing = playing, .duration = duration});
    }

    // Lets the focus timer's and now playing's values hop over, then runs
    // what falls due in the next `seconds`.
    void settle(double seconds = 0)
    {
        // The queue has to be drained first. Otherwise the clock would move before the model heard
        // of the change, and a glance of 3 s would be counted from the end of the wait instead of
        // its start.
        drainMainQueue();
        scheduler.advance(seconds);
    }

    [[nodiscard]] QStringList kinds() const { return model->kindNames(); }

    // Members are built in this order and destroyed in reverse: the directory must exist before
    // the defaults file inside it, the defaults and notifications before the settings, and the
    // scheduler before the card model.
    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath(u"defaults.json"_s)};
    NotificationCenter notifications;
    SettingsModel settings {defaults, notifications};
    ManualScheduler scheduler;
    ActivityModel activity {scheduler};
    CalendarModel calendar;
    NowPlayingModel nowPlaying;
    FocusTimerModel timer;
    // Declared after all its sources so that it is destroyed before them and its destructor still
    // finds them alive.
    std::unique_ptr<LiveActivityModel> model;
    int kindsChanges = 0;
};

QString logLine(const QStringList &kinds)
{
    // The order of the kinds is part of the expected text. An empty list gives "Brevane live
    // activities: []".
    return u"Brevane live activities: ["_s + kinds.join(u", "_s) + u']';
}

TEST(LiveActivityModelTest, FollowsItsInputs)
{
    Rig rig;
    // Capturing starts before make(), so a line logged while the model is being created would be
    // seen too.
    LogCapture log;
    rig.make();
    EXPECT_EQ(rig.kinds(), QStringList());
    EXPECT_EQ(log.lines(), QStringList()) << "nothing changed at creation";

    const CalEvent standup = rig.meeting(u"Standup"_s, 300);
    struct Step
    {
        const char *what;
        std::function<void()> change;
        QStringList kinds;
    };
    // The steps build on each other: each acts on the state the earlier ones left, and its kinds
    // are the whole list expected afterwards. Moving or removing a step changes what the later
    // ones should expect.
    const QList<Step> steps = {
        {"three VIP cards held",
            [&] {
                // Three cards are posted but only one change is expected, because the first
                // already brings in vipWaiting and the other two leave the list as it is.
                for (const char *name : {"Ann", "Bo", "Cy"})
                    rig.holdVIP(QString::fromLatin1(name));
            },
            {u"vipWaiting"_s}},
        {"liveVIP off", [&] { rig.settings.setLiveVIP(false); }, {}},
        {"liveVIP on", [&] { rig.settings.setLiveVIP(true); }, {u"vipWaiting"_s}},
        {"a fourth VIP held", [&] { rig.holdVIP(u"Di"_s); }, {u"vipWaiting"_s}},
        {"a meeting soon", [&] { rig.calendar.setSoonMeeting(standup); },
            {u"vipWaiting"_s, u"meetingSoon"_s}},
        {"liveMeeting off", [&] { rig.settings.setLiveMeeting(false); }, {u"vipWaiting"_s}},
        {"the meeting moves while its wing is off",
            [&] { rig.calendar.setSoonMeeting(rig.meeting(u"Standup"_s, 240)); }, {u"vipWaiting"_s}},
        {"a Pomodoro block runs", [&] { rig.timer.setPomodoro(PomodoroRun {.span = rig.span()}); },
            {u"vipWaiting"_s, u"timer"_s}},
        {"the block is paused", [&] { rig.timer.setPomodoro(PomodoroRun {.span = rig.span(true)}); },
            {u"vipWaiting"_s, u"timer"_s}},
        {"the run waits for the next block after a break",
            [&] { rig.timer.setPomodoro(PomodoroRun {.phase = PomodoroPhase::work}); }, {u"vipWaiting"_s}},
        {"a paused stopwatch", [&] { rig.timer.setStopwatch(Stopwatch {.span = rig.span(true)}); },
            {u"vipWaiting"_s, u"timer"_s}},
        {"liveTimer off", [&] { rig.settings.setLiveTimer(false); }, {u"vipWaiting"_s}},
        {"liveMeeting on", [&] { rig.settings.setLiveMeeting(true); }, {u"vipWaiting"_s, u"meetingSoon"_s}},
        {"the held counters start again", [&] { rig.activity.resetHeld(); }, {u"meetingSoon"_s}},
        {"the meeting is over", [&] { rig.calendar.setSoonMeeting(std::nullopt); }, {}},
        {"liveTimer on", [&] { rig.settings.setLiveTimer(true); }, {u"timer"_s}},
        {"the stopwatch stops, the run still waits", [&] { rig.timer.setStopwatch(std::nullopt); }, {}},
    };
    // Starts empty to match the list checked right after creation, so the first step counts as a
    // change.
    QStringList previous;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        log.clear();
        const int changesBefore = rig.kindsChanges;
        step.change();
        rig.settle();
        EXPECT_EQ(rig.kinds(), step.kinds);
        // "liveVIP off" goes from one kind to none, so one log line and one signal are due. "A
        // fourth VIP held" ends with the same list as before, so neither may appear.
        const bool moved = step.kinds != previous;
        // A change of the kinds is logged and published once; anything else neither.
        EXPECT_EQ(log.lines(), moved ? QStringList {logLine(step.kinds)} : QStringList());
        EXPECT_EQ(rig.kindsChanges - changesBefore, moved ? 1 : 0);
        previous = step.kinds;
    }
}

TEST(LiveActivityModelTest, PublishesTheValuesTheWingsShow)
{
    Rig rig;
    rig.make();
    int vipCountChanges = 0;
    int meetingChanges = 0;
    QObject::connect(rig.model.get(), &LiveActivityModel::vipCountChanged, [&] { ++vipCountChanges; });
    QObject::connect(rig.model.get(), &LiveActivityModel::meetingChanged, [&] { ++meetingChanges; });

    // No settle() in this test: held cards and the meeting reach the model within the call that
    // changes them.
    rig.holdVIP(u"Ann"_s);
    rig.holdVIP(u"Bo"_s);
    EXPECT_EQ(rig.model->vipCount(), 2);
    EXPECT_EQ(vipCountChanges, 2);
    EXPECT_EQ(rig.model->latestVIP(), HeldVIP {u"Bo"_s});
    // Reads the value through the property system, as QML does, where it has to arrive as a map
    // with named entries.
    EXPECT_EQ(rig.model->property("latestVIP").toMap().value(u"name"_s), u"Bo"_s);

    const CalEvent standup = rig.meeting(u"Standup"_s, 300);
    rig.calendar.setSoonMeeting(standup);
    // Setting an equal meeting a second time must not signal again, so the count below stays at 1.
    rig.calendar.setSoonMeeting(standup);
    EXPECT_EQ(rig.model->meeting(), standup);
    EXPECT_EQ(meetingChanges, 1);
    // Any field makes another meeting: the same title and start with a join link.
    CalEvent linked = standup;
    linked.joinURL = u"https://meet.example/abc"_s;
    rig.calendar.setSoonMeeting(linked);
    EXPECT_EQ(meetingChanges, 2);
    EXPECT_EQ(rig.model->property("meeting").toMap().value(u"joinURL"_s), u"https://meet.example/abc"_s);

    // Compares addresses: the model hands on the very timer object it was given, not a copy.
    EXPECT_EQ(rig.model->timer(), &rig.timer);
}

TEST(LiveActivityModelTest, PriorityOrderWhateverOrderTheInputsChange)
{
    // std::next_permutation stops once it wraps around to ascending order, so the array has to
    // start sorted for the loop to visit all six orders.
    std::array<int, 3> order = {0, 1, 2};
    do {
        Rig rig;
        rig.make();
        const std::array<std::function<void()>, 3> inputs = {
            [&] { rig.calendar.setSoonMeeting(rig.meeting(u"Review"_s, 120)); },
            [&] { rig.timer.setStopwatch(Stopwatch {.span = rig.span()}); },
            [&] { rig.play(u"Song"_s); },
        };
        for (int i : order) {
            inputs[size_t(i)]();
            // Delivers the values without moving the clock, so the music glance cannot run out
            // before the list is checked, even when the music comes first.
            rig.settle();
        }
        EXPECT_EQ(rig.kinds(), QStringList({u"meetingSoon"_s, u"timer"_s, u"music"_s}))
            << "order " << order[0] << order[1] << order[2];
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(LiveActivityModelTest, SourcesActiveAtCreation)
{
    Rig rig;
    rig.holdVIP(u"Ann"_s);
    rig.calendar.setSoonMeeting(rig.meeting(u"Standup"_s, 60));
    rig.timer.setStopwatch(Stopwatch {.span = rig.span()});
    rig.play(u"Song"_s);
    rig.make();

    // The settings, the held VIPs and the meeting count at once; the focus
    // timer and now playing a turn of the main queue later.
    EXPECT_EQ(rig.kinds(), QStringList({u"vipWaiting"_s, u"meetingSoon"_s}));
    EXPECT_FALSE(rig.model->musicPlaying());
    rig.settle();
    EXPECT_EQ(rig.kinds(), QStringList({u"vipWaiting"_s, u"meetingSoon"_s, u"timer"_s, u"music"_s}));
    EXPECT_TRUE(rig.model->musicPlaying());

    // A setting that is off from the start keeps its kind out.
    Rig off;
    // The setting only keeps the kind out of the list. The held card is still counted, which is
    // why vipCount() is 1 below.
    off.settings.setLiveVIP(false);
    off.holdVIP(u"Ann"_s);
    off.make();
    EXPECT_EQ(off.kinds(), QStringList());
    EXPECT_EQ(off.model->vipCount(), 1);
}

TEST(LiveActivityModelTest, MusicGlance)
{
    const QStringList music {u"music"_s};
    const QStringList none;

    {
        SCOPED_TRACE("playback starts: three seconds of music");
        Rig rig;
        rig.make();
        rig.play(u"Song"_s);
        // Stops one millisecond short of the 3 s to pin the end exactly: the glance still shows at
        // 2.999 s and is gone at 3 s, while musicPlaying() stays true because the song goes on.
        rig.settle(2.999);
        EXPECT_EQ(rig.kinds(), music);
        EXPECT_TRUE(rig.model->musicPlaying());
        rig.settle(0.001);
        EXPECT_EQ(rig.kinds(), none);
        EXPECT_TRUE(rig.model->musicPlaying());
    }
    {
        SCOPED_TRACE("a new track 2 s into a glance starts the 3 s again");
        Rig rig;
        rig.make();
        rig.play(u"One"_s);
        rig.settle(2);
        // The second track arrives at 2 s, so the glance should end at 5 s instead of 3 s. The
        // check at 4.999 s would fail if the first end were still scheduled.
        rig.play(u"Two"_s);
        rig.settle(2.999);
        EXPECT_EQ(rig.kinds(), music);
        rig.settle(0.001);
        EXPECT_EQ(rig.kinds(), none);
    }
    {
        SCOPED_TRACE("pausing does not cut a glance short; resuming the same track glances again");
        Rig rig;
        rig.make();
        rig.play(u"Song"_s);
        rig.settle(1);
        rig.play(u"Song"_s, false);
        rig.settle();
        EXPECT_FALSE(rig.model->musicPlaying());
        EXPECT_EQ(rig.kinds(), music);
        // One second had passed before the pause, so these two reach the original end at 3 s.
        rig.settle(2);
        EXPECT_EQ(rig.kinds(), none);
        rig.play(u"Song"_s);
        rig.settle();
        EXPECT_EQ(rig.kinds(), music);
    }
    {
        SCOPED_TRACE("a record of the same playing track starts nothing further");
        Rig rig;
        rig.make();
        rig.play(u"Song"_s, true, 200);
        rig.settle(2);
        // Republished (the duration is new) but the same track, still playing.
        rig.play(u"Song"_s, true, 201);
        // Reaches 3 s after the first record. Had the second record begun a new glance, music
        // would still show here and its end would be pending until 5 s.
        rig.settle(1);
        EXPECT_EQ(rig.kinds(), none);
        EXPECT_EQ(rig.scheduler.pendingCount(), 0);
    }
    {
        SCOPED_TRACE("the record going away stops the music but not the glance");
        Rig rig;
        rig.make();
        rig.play(u"Song"_s);
        rig.settle(1);
        rig.nowPlaying.setInfo(std::nullopt);
        rig.settle();
        EXPECT_FALSE(rig.model->musicPlaying());
        EXPECT_EQ(rig.kinds(), music);
        rig.settle(2);
        EXPECT_EQ(rig.kinds(), none);
        EXPECT_EQ(rig.scheduler.pendingCount(), 0);
    }
    {
        SCOPED_TRACE("the setting hides a glance under way without ending it");
        Rig rig;
        rig.make();
        // The glance starts and its 3 s run although the setting hides it. Switching the setting
        // on at 1 s shows it at once, and only the remaining 2 s are left.
        rig.settings.setLiveMusic(false);
        rig.play(u"Song"_s);
        rig.settle(1);
        EXPECT_EQ(rig.kinds(), none);
        rig.settings.setLiveMusic(true);
        EXPECT_EQ(rig.kinds(), music);
        rig.settle(2);
        EXPECT_EQ(rig.kinds(), none);
    }
    {
        SCOPED_TRACE("nothing playing starts no glance");
        Rig rig;
        rig.make();
        rig.play(u"Song"_s, false);
        rig.settle();
        EXPECT_EQ(rig.kinds(), none);
        EXPECT_EQ(rig.scheduler.pendingCount(), 0);
    }
}

TEST(LiveActivityModelTest, VIPPicture)
{
    Rig rig;
    // Width and height differ, so the size check below also tells that the loaded picture is this
    // one and not turned.
    QImage picture(8, 6, QImage::Format_ARGB32);
    picture.fill(QColor(255, 82, 77));
    const QString path = rig.dir.filePath(u"ann.png"_s);
    ASSERT_TRUE(picture.save(path));
    rig.make();
    int changes = 0;
    QObject::connect(rig.model.get(), &LiveActivityModel::latestVIPChanged, [&] { ++changes; });

    rig.holdVIP(u"Ann"_s, path);
    EXPECT_EQ(rig.model->latestVIPImage().size(), QSize(8, 6));
    EXPECT_EQ(changes, 1);

    // A file that cannot be loaded must leave an empty image, not the picture of the VIP held
    // before.
    rig.holdVIP(u"Bo"_s, rig.dir.filePath(u"missing.png"_s));
    EXPECT_TRUE(rig.model->latestVIPImage().isNull());
    rig.holdVIP(u"Ann"_s, path);
    EXPECT_FALSE(rig.model->latestVIPImage().isNull());
    rig.holdVIP(u"Cy"_s);
    EXPECT_TRUE(rig.model->latestVIPImage().isNull());
    // One signal for each of the four held cards, whether or not a picture came with it.
    EXPECT_EQ(changes, 4);

    rig.activity.resetHeld();
    EXPECT_EQ(rig.model->latestVIP(), std::nullopt);
    EXPECT_TRUE(rig.model->latestVIPImage().isNull());
}

TEST(LiveActivityModelTest, MeetingCountdownWhileItsWingShows)
{
    Rig rig;
    rig.make();
    EXPECT_EQ(rig.model->meetingCountdown(), QString());

    // 9 min 1 s ahead reads 10 min; a second later it would read 9 min, but
    // the text is only worked out again every 15 s.
    rig.calendar.setSoonMeeting(rig.meeting(u"Standup"_s, 541));
    EXPECT_EQ(rig.model->meetingCountdown(), u"10 min"_s);
    rig.settle(14.999);
    EXPECT_EQ(rig.model->meetingCountdown(), u"10 min"_s);
    // The 15 s refresh falls due here. 526 s remain, which rounded up to whole minutes is 9; the
    // 541 s at the start rounded up to 10.
    rig.settle(0.001);
    EXPECT_EQ(rig.model->meetingCountdown(), u"9 min"_s);
    // 541 − 540 = 1 s ahead after 36 refreshes; 14 s past the start one refresh later.
    rig.settle(525);
    EXPECT_EQ(rig.model->meetingCountdown(), u"1 min"_s);
    rig.settle(15);
    EXPECT_EQ(rig.model->meetingCountdown(), u"now"_s);

    // Another meeting in the wing shows its own countdown at once.
    rig.calendar.setSoonMeeting(rig.meeting(u"Review"_s, 300));
    // Exactly 300 s is 5 whole minutes and is not rounded up further. The text is worked out for
    // the new meeting without waiting for the next refresh.
    EXPECT_EQ(rig.model->meetingCountdown(), u"5 min"_s);

    // Without the wing nothing is counted down and nothing stays scheduled.
    rig.settings.setLiveMeeting(false);
    EXPECT_EQ(rig.model->meetingCountdown(), QString());
    EXPECT_EQ(rig.scheduler.pendingCount(), 0);
    rig.settings.setLiveMeeting(true);
    // The clock has not moved since the meeting was set, so the wing comes back with the same 5
    // minutes.
    EXPECT_EQ(rig.model->meetingCountdown(), u"5 min"_s);
    rig.calendar.setSoonMeeting(std::nullopt);
    EXPECT_EQ(rig.model->meetingCountdown(), QString());
    EXPECT_EQ(rig.scheduler.pendingCount(), 0);
}

TEST(LiveActivityModelTest, ReleasedModelLeavesNothingBehind)
{
    Rig rig;
    rig.make();
    rig.calendar.setSoonMeeting(rig.meeting(u"Standup"_s, 300));
    rig.play(u"Song"_s);
    rig.settle();
    ASSERT_EQ(rig.kinds(), QStringList({u"meetingSoon"_s, u"music"_s}));
    // Values on their way over, a glance end and a countdown refresh pending.
    rig.timer.setStopwatch(Stopwatch {.span = rig.span()});
    // There is no settle() after these two changes, so their values are still queued when the
    // model is destroyed.
    rig.play(u"Other"_s);
    // Destroying the model must cancel both the glance end and the countdown refresh, hence the
    // pending count of 0.
    rig.model.reset();
    EXPECT_EQ(rig.scheduler.pendingCount(), 0);
    // Runs the queued deliveries with the model gone and moves past both the 3 s glance and the 15
    // s refresh. The two changes after it would reach any callback still registered with the
    // calendar or the cards.
    rig.settle(60);
    rig.calendar.setSoonMeeting(std::nullopt);
    rig.holdVIP(u"Ann"_s);
}

} // namespace
} // namespace brevane
