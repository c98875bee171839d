/*
 * Reads the live /proc once and a made-up tree with ProcessTable::read, the first to prove that a
 * real process is found, the second to pin down which entries are dropped and how the numbers are
 * put together.
 */
#include "platform/power/process_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

TEST(ProcessTableTest, ReadsTheRealTableIncludingThisProcess)
{
    const QList<EnergySampling::ProcessTimes> table =
        ProcessTable::read(u"/proc"_s, ProcessTable::currentUser());
    const qint64 self = QCoreApplication::applicationPid();
    const auto found =
        std::find_if(table.begin(), table.end(), [&](const auto &row) { return row.pid == self; });
    ASSERT_NE(found, table.end());
    EXPECT_GT(found->startTicks, 0);
    EXPECT_EQ(found->command, QFileInfo(QCoreApplication::applicationFilePath()).fileName())
        << "the whole program name, longer than the kernel's 15 bytes";
    EXPECT_GT(ProcessTable::ticksPerSecond(), 0);
}

TEST(ProcessTableTest, SkipsWhatIsNotAProcessOrDoesNotParse)
{
    QTemporaryDir root;
    const auto write = [&](const QString &path, const QByteArray &text) {
        QDir().mkpath(QFileInfo(root.filePath(path)).path());
        QFile file(root.filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // The row's 35 ticks are user plus system time, 30 + 5, and 777 is the start time.
    write(u"12/stat"_s,
        "12 (worker) S 1 1 1 0 -1 0 0 0 0 0 30 5 0 0 20 0 1 0 777 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
    write(u"13/stat"_s, "13 (broken");
    // Repeats process 12 under a name that is not a number; were it read, the row would appear
    // twice.
    write(u"self/stat"_s,
        "12 (worker) S 1 1 1 0 -1 0 0 0 0 0 30 5 0 0 20 0 1 0 777 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
    // The length is given because the text holds NUL bytes: without it QByteArray would stop at
    // the first one and lose the arguments.
    write(u"12/cmdline"_s, QByteArray("/usr/libexec/worker-with-a-long-name\0--serve\0", 45));
    QDir().mkpath(root.filePath(u"14"_s));
    EXPECT_EQ(ProcessTable::read(root.path(), ProcessTable::currentUser()),
        (QList<EnergySampling::ProcessTimes> {{12, u"worker-with-a-long-name"_s, 35, 777}}));
    EXPECT_TRUE(ProcessTable::read(root.path(), ProcessTable::currentUser() + 1).isEmpty())
        << "another user's processes are not listed";
}

} // namespace
} // namespace brevane
