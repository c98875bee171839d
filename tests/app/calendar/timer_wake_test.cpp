#include "app/calendar/focus_timer_model.h"
#include "app/cards/settings_model.h"
#include "core/calendar/timer_card.h"
#include "platform/clock/wall_clock_timer.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/scheduler.h"
#include "platform/notifications/notification_center.h"
#include "platform/session/session_power.h"
#include "tests/fakes/fake_wall_clock_timer.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/mock_system_bus.h"

#include <QAbstractEventDispatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <iostream>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

struct Settings
{
    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath(u"defaults.json"_s)};
    NotificationCenter notifications;
    SettingsModel settings {defaults, notifications};
};

bool emitPrepareForSleep(MockSystemBus &bus, bool sleeping)
{
    return bus.call(u"org.freedesktop.login1"_s, u"/org/freedesktop/login1"_s, u"org.freedesktop.DBus.Mock"_s,
        u"EmitSignal"_s,
        {u"org.freedesktop.login1.Manager"_s, u"PrepareForSleep"_s, u"b"_s,
            QVariant::fromValue(QVariantList {QVariant::fromValue(QDBusVariant(sleeping))})});
}

// The machine sleeps through the end of a block and its break; logind's wake
// (from python-dbusmock on a private system bus) brings exactly one card, for
// the break that ended, also when the wall-clock timer fires after the resume too.
TEST(TimerWakeTest, AWakeFromLogindAfterTheDeadlineGivesOneCard)
{
    if (const QString missing = MockSystemBus::missingTool(); !missing.isEmpty())
        GTEST_SKIP() << qPrintable(missing);
    MockSystemBus bus;
    ASSERT_TRUE(bus.start());
    ASSERT_TRUE(bus.startTemplate(u"logind"_s, u"org.freedesktop.login1"_s));
    const std::unique_ptr<SessionPower> power = makeLogindSessionPower(bus.connection());

    Settings s;
    ManualScheduler scheduler;
    FakeWallClockTimer wallClock(scheduler);
    FocusTimerModel timer(s.settings, s.defaults, scheduler, &wallClock, power.get());
    QList<ActivityItem> cards;
    timer.onPhaseEnded = [&](PomodoroPhase ended, const PomodoroRun &run, const PomodoroPlan &plan) {
        cards.append(TimerCard::make(ended, run, plan));
    };
    timer.startPomodoro();
    settle(scheduler, 20 * 60);
    wallClock.sleep();
    ASSERT_TRUE(emitPrepareForSleep(bus, true));
    // 40 minutes asleep: the 25-minute block and its 5-minute break are over.
    settle(scheduler, 40 * 60);
    EXPECT_TRUE(cards.isEmpty());

    ASSERT_TRUE(emitPrepareForSleep(bus, false));
    ASSERT_TRUE(waitUntil([&] { return !cards.isEmpty(); }, 10'000));
    wallClock.wake();
    settle(scheduler);
    drainMainQueue();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0].title,
        TimerCard::make(PomodoroPhase::shortBreak, PomodoroRun {.completedWork = 1}, timer.plan()).title);
    EXPECT_EQ(timer.pomodoro(), PomodoroRun {.completedWork = 1});
}

// A real one-minute block on the system's clock and a timerfd deadline: the
// run turns to its break on the deadline; the card follows once the new state
// is on disk. Also counts how often the main thread woke meanwhile with no
// view open.
TEST(TimerWakeTest, ARealOneMinuteBlockEndsOnItsDeadline)
{
    Settings s;
    s.settings.setPomodoroWork(1);
    const std::unique_ptr<WallClockTimer> wallClock = makeTimerfdWallClockTimer();
    FocusTimerModel timer(s.settings, s.defaults, systemScheduler(), wallClock.get(), nullptr);
    QEventLoop loop;
    QDateTime turnedAt;
    QDateTime cardAt;
    timer.onPhaseEnded = [&](PomodoroPhase, const PomodoroRun &, const PomodoroPlan &) {
        cardAt = QDateTime::currentDateTimeUtc();
        loop.quit();
    };
    drainMainQueue();
    timer.startPomodoro();
    ASSERT_TRUE(timer.pomodoro() && timer.pomodoro()->span);
    const QDateTime deadline = timer.pomodoro()->span->start.addSecs(60);
    QObject::connect(&timer, &FocusTimerModel::pomodoroChanged, [&] {
        if (!turnedAt.isValid())
            turnedAt = QDateTime::currentDateTimeUtc();
    });
    // A precise timer of the test's own, due at the same moment: on a busy machine the main thread may
    // run long after any deadline, and then both are late alike.
    QDateTime referenceAt;
    QTimer reference;
    reference.setTimerType(Qt::PreciseTimer);
    reference.setSingleShot(true);
    QObject::connect(&reference, &QTimer::timeout, [&] { referenceAt = QDateTime::currentDateTimeUtc(); });
    reference.start(static_cast<int>(std::max<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(deadline))));
    int wakeUps = 0;
    QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] { ++wakeUps; });
    QTimer::singleShot(90'000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(cardAt.isValid()) << "the block did not end within 90 s";
    const qint64 late = deadline.msecsTo(turnedAt);
    std::cout << "phase turned " << late << " ms after its deadline, card " << deadline.msecsTo(cardAt)
              << " ms after; main-thread wake-ups over the block: " << wakeUps << '\n';
    EXPECT_GE(late, 0);
    // A precise timer, not a coarse one: Qt's coarse timers may slip 5 % (3 s
    // here), a once-a-second tick up to a second. Measured from the test's own
    // precise timer, the time a busy machine took to run the main thread is
    // left out.
    ASSERT_TRUE(referenceAt.isValid());
    EXPECT_LT(referenceAt.msecsTo(turnedAt), 250)
        << "the reference fired " << deadline.msecsTo(referenceAt) << " ms after the deadline";
}

} // namespace
} // namespace brevane
