#include "tests/fakes/x11_session.h"

#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/temp_home.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

// Set in the child process that runCurrentTestInAChild() starts.
constexpr char kChildVariable[] = "BREVANE_X11_TEST_CHILD";

} // namespace

X11Session::~X11Session()
{
    stopAll();
}

QString X11Session::missingTool(const QStringList &tools)
{
    for (const QString &tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool;
    }
    return {};
}

bool X11Session::start(QSize screen, bool withWindowManager)
{
    const QString geometry = u"%1x%2x24"_s.arg(screen.width()).arg(screen.height());
    // A random display number far from the low ones: tests run in parallel, and
    // a number a stopped session freed must not be taken at once by the next
    // session, or "the display went away" would find a new display there.
    QByteArray number;
    for (int attempt = 0; attempt < 5 && !number.endsWith('\n'); ++attempt) {
        const QString display = u":%1"_s.arg(1000 + QRandomGenerator::global()->bounded(30000));
        QProcess &server = spawn(u"Xvfb"_s,
            {display, u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, geometry, u"-nolisten"_s, u"tcp"_s});
        // The server writes its display number once it accepts connections;
        // it ends at once when that number is taken.
        number.clear();
        (void)waitUntil(
            [&] {
                number += server.readAllStandardOutput();
                return number.endsWith('\n') || server.state() == QProcess::NotRunning;
            },
            kWaitMs);
    }
    if (!number.endsWith('\n'))
        return false;
    m_display = ':' + number.trimmed();
    if (!withWindowManager)
        return true;
    spawn(u"openbox"_s, {u"--sm-disable"_s});
    // Ready once the window manager has put its check window up.
    return waitUntil(
        [&] {
            return run(u"xprop"_s, {u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s})
                .value_or(QByteArray())
                .contains("window id");
        },
        kWaitMs);
}

QProcessEnvironment X11Session::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, QString::fromLatin1(m_display));
    return environment;
}

QProcess &X11Session::spawn(const QString &program, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(program, arguments);
    process->waitForStarted(kWaitMs);
    m_processes.push_back(std::move(process));
    return *m_processes.back();
}

std::optional<QByteArray> X11Session::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(kWaitMs)) {
        stop(process);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

void X11Session::stopAll()
{
    for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it)
        stop(**it);
}

bool X11Session::isTestChild()
{
    return qEnvironmentVariableIsSet(kChildVariable);
}

void X11Session::runCurrentTestInAChild()
{
    QProcessEnvironment childEnvironment = environment();
    childEnvironment.insert(QString::fromLatin1(kChildVariable), u"1"_s);
    childEnvironment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    QProcess child;
    child.setProcessEnvironment(childEnvironment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_NE(test, nullptr);
    child.start(QCoreApplication::applicationFilePath(),
        {u"--gtest_filter=%1.%2"_s.arg(
            QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()))});
    const bool finished = child.waitForFinished(kChildWaitMs);
    const QByteArray output = child.readAll();
    if (!finished)
        stop(child);
    ASSERT_TRUE(finished) << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

void X11Session::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

void runOnAnX11Display(const std::function<void()> &draw, const QStringList &tools,
    const std::function<void(X11Session &)> &prepare, QSize screen)
{
    if (X11Session::isTestChild()) {
        draw();
        return;
    }
    if (const QString missing = X11Session::missingTool(QStringList {u"Xvfb"_s, u"openbox"_s} + tools);
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    const TempHome home;
    X11Session session;
    ASSERT_TRUE(session.start(screen)) << "Xvfb and openbox did not come up";
    if (prepare) {
        prepare(session);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    session.runCurrentTestInAChild();
}

} // namespace brevane
