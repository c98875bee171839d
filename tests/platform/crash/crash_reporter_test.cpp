/*
 * Runs the signal crash reporter in a forked child, so that the fatal signal ends the child and
 * not the test runner. The child starts the reporter on a folder and raises the signal; the parent
 * waits for it, then checks the wait status and the report files left in that folder. The second
 * test also starts and closes a reporter in the test process itself, to look at the signal's
 * action afterwards.
 */
#include "platform/crash/crash_reporter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// A child process that starts the reporter (or not) and then dies of `signal`; answers how it ended.
int crashChild(const QString &folder, bool start, int signal)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // The signal's ordinary course may include a sanitizer's report: not the test's output.
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDERR_FILENO);
        const std::unique_ptr<CrashReporter> reporter = makeSignalCrashReporter();
        if (start)
            reporter->start({u"https://crashes.example/api"_s, folder});
        ::raise(signal);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // This is the raw wait status, not an exit code, so callers take it apart with WIFEXITED and
    // WEXITSTATUS.
    return status;
}

TEST(CrashReporterTest, AFatalSignalLeavesOnePrivateReportAndStillEndsTheProcess)
{
    for (const int signal : {SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(signal);
        QTemporaryDir dir;
        const QString folder = dir.filePath(u"crashes"_s);
        const int status = crashChild(folder, true, signal);
        // Death by signal and a nonzero exit both pass, as a sanitizer may turn the signal into an
        // exit code; what fails is a child that survives raise and reaches _exit(0).
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the crash still ends the process";
        const QStringList reports = QDir(folder).entryList({u"crash-*.txt"_s}, QDir::Files);
        ASSERT_EQ(reports.size(), 1);
        QFile report(QDir(folder).filePath(reports.first()));
        EXPECT_EQ(report.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
        ASSERT_TRUE(report.open(QIODevice::ReadOnly));
        const QByteArray text = report.readAll();
        EXPECT_TRUE(text.startsWith("signal " + QByteArray::number(signal) + "\nbuild "))
            << text.toStdString();
        EXPECT_TRUE(text.contains("\nframes\n")) << text.toStdString();
        EXPECT_GT(text.count('\n'), 4) << "the stack's frames follow";
    }
}

TEST(CrashReporterTest, NotStartedOrClosedItWritesNothing)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"crashes"_s);
    (void)crashChild(folder, false, SIGABRT);
    EXPECT_TRUE(QDir(folder).entryList({u"crash-*.txt"_s}, QDir::Files).isEmpty());

    const std::unique_ptr<CrashReporter> reporter = makeSignalCrashReporter();
    reporter->start({u"https://crashes.example/api"_s, folder});
    EXPECT_TRUE(reporter->isRunning());
    reporter->close();
    EXPECT_FALSE(reporter->isRunning());
    // With a null new action, sigaction just reads the current one and changes nothing.
    struct sigaction now = {};
    ::sigaction(SIGABRT, nullptr, &now);
    EXPECT_NE(now.sa_flags & SA_RESETHAND, SA_RESETHAND) << "the handler before start is back";
}

} // namespace
} // namespace brevane
