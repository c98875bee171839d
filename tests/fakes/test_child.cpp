/*
 * Reruns the current test in a child process, chosen by a filter on its suite and name, and judges
 * it by exit status and output. An environment variable marks the child, so the same test body
 * takes the other branch there instead of starting children without end. The network variant
 * builds on this: the parent probes for a namespace and starts the child under a wrapper, and the
 * child brings its loopback up before the test goes on.
 */
#include "tests/fakes/test_child.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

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
    // Each wait lasts at most three seconds, so a stubborn process holds the caller for about six.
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
    // Null outside a running test. A failed ASSERT leaves only this function, not the calling
    // test.
    ASSERT_NE(test, nullptr);
    QStringList command = wrapper;
    command << QCoreApplication::applicationFilePath()
            << u"--gtest_filter=%1.%2"_s.arg(
                   QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()));
    // The first word is the program: with the wrapper "unshare -n --" that is unshare, and the
    // test executable becomes an argument. start() takes the list by reference, so it sees it
    // without that word.
    child.start(command.takeFirst(), command);
    const bool finished = child.waitForFinished(waitMs);
    const QByteArray output = child.readAll();
    if (!finished)
        stopProcess(child);
    // Checked after the child is stopped, since this returns at once; the output read above shows
    // how far it came.
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A skipped test also exits with 0, but then the summary says 0 tests passed, so this line
    // catches it.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

bool isTestChild()
{
    return qEnvironmentVariableIsSet(kChildVariable);
}

QString bringLoopbackUp()
{
    // Reads errno, so call it right after the failing call, before close() can change it.
    const auto failed = [](const char *what) {
        return QString::fromLatin1(what) + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
    };
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return failed("socket");
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    QString result;
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        result = failed("reading the loopback device's flags");
    } else {
        // Setting the flags replaces the whole set, so IFF_UP is added to those just read.
        request.ifr_flags = short(request.ifr_flags | IFF_UP);
        if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0)
            result = failed("bringing the loopback device up");
    }
    ::close(fd);
    return result;
}

bool goOnInANetworkOfItsOwn(int waitMs)
{
    if (isTestChild()) {
        const QString why = bringLoopbackUp();
        EXPECT_TRUE(why.isEmpty()) << why.toStdString();
        // On false the child's test returns with a failure recorded, and the parent sees its exit
        // code.
        return why.isEmpty();
    }
    QProcess probe;
    probe.start(u"unshare"_s, {u"-n"_s, u"--"_s, u"true"_s});
    // A missing unshare program, a refusal and a timeout all end here, and the test goes on in
    // this process.
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return true;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name :
        {"DBUS_SESSION_BUS_ADDRESS", "BREVANE_SERVICES_UP", "BREVANE_KEYRING_UP", "DISPLAY"})
        environment.remove(QLatin1String(name));
    // The keyring finds a running one by its socket in the runtime folder, across namespaces.
    const QTemporaryDir runtime;
    EXPECT_TRUE(runtime.isValid());
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    // Blocks until the child has ended, so the temporary runtime folder outlives its use.
    runCurrentTestInAChild(environment, waitMs,
        {u"unshare"_s, u"-n"_s, u"--"_s,
            QStringLiteral(BREVANE_SOURCE_DIR "/tests/harness/with_services.sh")});
    return false;
}

} // namespace brevane
