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
    const QList<EnergySampling::ProcessTimes> table = ProcessTable::read(u"/proc"_s);
    const qint64 self = QCoreApplication::applicationPid();
    const auto found =
        std::find_if(table.begin(), table.end(), [&](const auto &row) { return row.pid == self; });
    ASSERT_NE(found, table.end());
    EXPECT_GT(found->startTicks, 0);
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
    write(u"12/stat"_s,
        "12 (worker) S 1 1 1 0 -1 0 0 0 0 0 30 5 0 0 20 0 1 0 777 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
    write(u"13/stat"_s, "13 (broken");
    write(u"self/stat"_s,
        "12 (worker) S 1 1 1 0 -1 0 0 0 0 0 30 5 0 0 20 0 1 0 777 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
    QDir().mkpath(root.filePath(u"14"_s));
    EXPECT_EQ(
        ProcessTable::read(root.path()), (QList<EnergySampling::ProcessTimes> {{12, u"worker"_s, 35, 777}}));
}

} // namespace
} // namespace brevane
