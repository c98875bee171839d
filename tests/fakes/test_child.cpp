#include "tests/fakes/test_child.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

constexpr char kChildVariable[] = "BREVANE_TEST_CHILD";

} // namespace

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

void runCurrentTestInAChild(QProcessEnvironment environment, int waitMs, const QStringList &wrapper)
{
    environment.insert(QString::fromLatin1(kChildVariable), u"1"_s);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_NE(test, nullptr);
    QStringList command = wrapper;
    command << QCoreApplication::applicationFilePath()
            << u"--gtest_filter=%1.%2"_s.arg(
                   QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()));
    child.start(command.takeFirst(), command);
    const bool finished = child.waitForFinished(waitMs);
    const QByteArray output = child.readAll();
    if (!finished)
        stopProcess(child);
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

bool isTestChild()
{
    return qEnvironmentVariableIsSet(kChildVariable);
}

} // namespace brevane
