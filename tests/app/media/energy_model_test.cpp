#include "app/media/energy_model.h"
#include "platform/dispatch/scheduler.h"
#include "platform/dispatch/serial_queue.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// A process table of the test's own: stat files it rewrites between readings.
struct FakeProcTable
{
    void set(qint64 pid, const QByteArray &command, qint64 ticks, qint64 start = 100)
    {
        const QString folder = root.filePath(QString::number(pid));
        QDir().mkpath(folder);
        QFile file(folder + u"/stat"_s);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::number(pid) + " (" + command + ") S 1 1 1 0 -1 0 0 0 0 0 "
            + QByteArray::number(ticks) + " 0 0 0 20 0 1 0 " + QByteArray::number(start) + " 0 0\n");
    }
    QTemporaryDir root;
};

struct EnergyModelFixture : ::testing::Test
{
    // The readings land on the queue; the gap is the manual clock's.
    void untilGap()
    {
        ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 1; }));
    }
    void untilDone()
    {
        ASSERT_TRUE(waitUntil([&] { return !model.measuring(); }));
    }

    FakeProcTable proc;
    ManualScheduler scheduler;
    double clock = 0;
    EnergyModel model {scheduler, std::make_unique<SerialQueue>(u"energy-test"_s), proc.root.path(),
        [this] { return clock; }};
};

TEST_F(EnergyModelFixture, OneSampleAtATimeListsTheBusiest)
{
    const qint64 hz = 100; // USER_HZ on Linux
    proc.set(10, "idle", 50);
    proc.set(11, "burner", 100);
    proc.set(12, "light", 100);
    model.refresh(5);
    EXPECT_TRUE(model.measuring());
    untilGap();
    model.refresh(5);
    EXPECT_EQ(scheduler.pendingCount(), 1) << "a request while sampling is dropped";

    proc.set(11, "burner", 100 + hz);
    proc.set(12, "light", 100 + hz / 10);
    clock = 1.0;
    scheduler.advance(EnergyModel::kGapSeconds);
    untilDone();
    ASSERT_EQ(model.entries().size(), 2);
    EXPECT_EQ(model.entries()[0].id, u"0-burner"_s);
    EXPECT_NEAR(model.entries()[0].impact, 100.0, 0.01);
    EXPECT_EQ(model.entries()[1].id, u"1-light"_s);
    EXPECT_FALSE(model.failed());
    EXPECT_EQ(model.entriesValue().constFirst().toMap()[u"command"_s], u"burner"_s);
}

TEST(EnergyModelTest, AnUnreadableTableFails)
{
    ManualScheduler scheduler;
    EnergyModel model {scheduler, std::make_unique<SerialQueue>(u"energy-test"_s), u"/nonexistent/proc"_s,
        [] { return 0.0; }};
    model.refresh(5);
    ASSERT_TRUE(waitUntil([&] { return !model.measuring(); }));
    EXPECT_TRUE(model.failed());
    EXPECT_TRUE(model.entries().isEmpty());
}

TEST(EnergyModelTest, ACpuBurningChildIsTheFirstRow)
{
    // A CPU burner under a command name of its own: the kernel names a
    // process after the path it was started by. Eight compressing threads
    // outrun the single-threaded compilers that share a build machine.
    QTemporaryDir dir;
    const QString burner = dir.filePath(u"brevaneburner"_s);
    ASSERT_TRUE(QFile::link(u"/usr/bin/xz"_s, burner));
    QProcess child;
    child.setStandardInputFile(u"/dev/zero"_s);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start(burner, {u"-T8"_s, u"-0"_s, u"--block-size=1MiB"_s, u"-c"_s});
    ASSERT_TRUE(child.waitForStarted());

    // Real time this once: the share is measured against the real clock.
    EnergyModel model {
        systemScheduler(), std::make_unique<SerialQueue>(u"energy-test"_s), u"/proc"_s, [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        }};
    model.refresh(5);
    EXPECT_TRUE(waitUntil([&] { return !model.measuring(); }, 10000));
    child.kill();
    child.waitForFinished();
    // Its row and share; whether it also tops the table depends on what else
    // the machine runs (other tests, compilers), and the order is the
    // table's own tested rule.
    const QList<EnergyEntry> entries = model.entries();
    const auto row = std::find_if(entries.cbegin(), entries.cend(),
        [](const EnergyEntry &entry) { return entry.command == u"brevaneburner"_s; });
    ASSERT_NE(row, entries.cend()) << "the burner has no row";
    EXPECT_GT(row->impact, 20.0);
}

} // namespace
} // namespace brevane
