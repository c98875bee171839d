#include "app/calendar/calendar_model.h"
#include "platform/calendar/eds_calendar_store.h"
#include "platform/calendar/system_calendar_store.h"
#include "platform/calendar/vdir_calendar_store.h"
#include "platform/defaults/user_defaults.h"
#include "tests/fakes/eds_session.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/test_child.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The desktop's calendar service registering on the bus after the
// application started, as an autostart race has it: a calendar that showed
// "No calendars yet" shows the service's calendars without a relaunch, while
// folders that hold calendars keep winning over the service. Later the
// folders gain a calendar (taken up at once) and lose it (the service again),
// and the service goes away (the folders again). In a process of its own: the
// service's client library keeps its first session bus for good.
TEST(CalendarServiceArrival, TheStoreFollowsTheServiceAndTheFoldersBothWays)
{
    if (!isTestChild()) {
        runCurrentTestInAChild(QProcessEnvironment::systemEnvironment(), 180'000);
        return;
    }
    EdsSession session(EdsSession::Start::later);
    ASSERT_TRUE(session.failure().isEmpty()) << qPrintable(session.failure());
    const QDBusConnection bus =
        QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), u"arrival"_s);
    ASSERT_TRUE(bus.isConnected());

    QTemporaryDir dir;
    // Where the folders are looked for is there, as ~/.local/share is; the folders are not yet.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"nothing"_s)));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"kept/personal"_s)));
    QFile name(dir.filePath(u"kept/personal/displayname"_s));
    ASSERT_TRUE(name.open(QIODevice::WriteOnly) && name.write("Personal") > 0);
    name.close();
    ManualScheduler scheduler;
    UserDefaults defaults(dir.filePath(u"defaults.json"_s));
    SystemCalendarStore bare(dir.filePath(u"nothing/calendars"_s), scheduler, {}, bus);
    SystemCalendarStore kept(dir.filePath(u"kept"_s), scheduler, {}, bus);
    CalendarModel model(bare, scheduler, defaults);
    model.start();
    ASSERT_TRUE(waitUntil([&] { return model.fetchesInFlightForTesting() == 0; }));
    EXPECT_TRUE(model.accessGranted());
    EXPECT_TRUE(model.noCalendarsHint().startsWith(u"No calendars yet."_s))
        << qPrintable(model.noCalendarsHint());

    ASSERT_EQ(session.startService(), QString());
    const QString personal = session.personalCalendarId();
    auto listed = [&] {
        for (const CalendarModel::Source &source : model.sources()) {
            if (source.id == personal)
                return true;
        }
        return false;
    };
    // The take-up, and each change the service reports, wait on the scheduler.
    ASSERT_TRUE(waitUntil(
        [&] {
            settle(scheduler, EdsCalendarStore::kSettleSeconds + 0.1);
            return listed() && model.fetchesInFlightForTesting() == 0;
        },
        120'000))
        << "the service's calendar was not taken up; on folders: "
        << bool(dynamic_cast<VdirCalendarStore *>(&bare.currentForTesting()))
        << ", calendars: " << bare.calendars().size() << ", sources: " << model.sources().size();
    EXPECT_EQ(model.noCalendarsHint(), QString());
    EXPECT_FALSE(dynamic_cast<VdirCalendarStore *>(&bare.currentForTesting()));
    EXPECT_TRUE(dynamic_cast<VdirCalendarStore *>(&kept.currentForTesting()));
    EXPECT_EQ(kept.calendars().size(), 1);

    const auto onFolders = [&] {
        return dynamic_cast<VdirCalendarStore *>(&bare.currentForTesting()) != nullptr;
    };
    const auto titles = [&] {
        QStringList list;
        for (const CalendarModel::Source &source : model.sources())
            list << source.title;
        return list.join(u", "_s);
    };
    const auto settlesTo = [&](const std::function<bool()> &shown) {
        return waitUntil(
            [&] {
                settle(scheduler, VdirCalendarStore::kSettleSeconds + 0.1);
                return shown() && model.fetchesInFlightForTesting() == 0;
            },
            120'000);
    };
    const QString folders = dir.filePath(u"nothing/calendars"_s);
    {
        SCOPED_TRACE("a sync tool makes the first calendar folder: the folders are read");
        ASSERT_TRUE(QDir().mkpath(folders + u"/work"_s));
        QFile work(folders + u"/work/displayname"_s);
        ASSERT_TRUE(work.open(QIODevice::WriteOnly) && work.write("Work") > 0);
        work.close();
        EXPECT_TRUE(settlesTo([&] { return onFolders() && titles() == u"Work"_s; })) << qPrintable(titles());
    }
    {
        SCOPED_TRACE("the folder goes again: the service is read again");
        ASSERT_TRUE(QDir(folders + u"/work"_s).removeRecursively());
        EXPECT_TRUE(settlesTo([&] { return !onFolders() && listed(); })) << qPrintable(titles());
    }
    {
        SCOPED_TRACE("the service goes away: the folders are read, and say where calendars come from");
        ASSERT_EQ(session.stopService(), QString());
        EXPECT_TRUE(settlesTo([&] { return onFolders() && model.sources().isEmpty(); }))
            << qPrintable(titles());
        EXPECT_TRUE(model.noCalendarsHint().startsWith(u"No calendars yet."_s))
            << qPrintable(model.noCalendarsHint());
    }
}

} // namespace
} // namespace brevane
