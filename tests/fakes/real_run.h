#pragma once

#include "tests/fakes/session_bus_lock.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/x11_session.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

#include <gtest/gtest.h>

namespace brevane {

// Why the real application cannot run here with `tools` on its display, or nothing: it also needs the
// test session's keyring, which only the harness brings up.
inline QString missingForRealRuns(
    const QStringList &tools = {QStringLiteral("Xvfb"), QStringLiteral("openbox")})
{
    if (const QString missing = X11Session::missingTool(tools); !missing.isEmpty())
        return missing + QStringLiteral(" is not installed");
    if (qEnvironmentVariable("BREVANE_KEYRING_UP") != QStringLiteral("1"))
        return QStringLiteral(
            "needs the test session's keyring (run through tests/harness/with_services.sh)");
    return {};
}

// The real application (the build's own `brevane`) started as the desktop starts it, on the display
// in `environment`, its output appended to `logPath` for the failure messages; killed when it goes.
class RealBrevane
{
public:
    RealBrevane(QProcessEnvironment environment, const QString &logPath, const QStringList &arguments = {})
    {
        // The tests draw offscreen; the application must meet the X server.
        if (environment.value(QStringLiteral("QT_QPA_PLATFORM")) == QStringLiteral("offscreen"))
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(logPath, QIODevice::Append);
        m_process.start(QStringLiteral(BREVANE_BINARY_DIR "/brevane"), arguments);
    }
    RealBrevane(X11Session &session, const QString &logPath, const QStringList &arguments = {})
        : RealBrevane(session.environment(), logPath, arguments)
    { }
    ~RealBrevane()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    Q_DISABLE_COPY_MOVE(RealBrevane)

    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

// What a test of the real application stands on: the locks that keep every other such test out, a
// home and a display of its own, and the log the application writes to, for the failure messages.
// The home is there to be set up before start() brings the display up.
struct RealRun
{
    RealApplicationLocks locks;
    TempHome home;
    X11Session session;
    const QString log = home.path() + QStringLiteral("/brevane.log");

    // Under ASSERT_NO_FATAL_FAILURE: the test cannot go on without the program, the locks or the display.
    void start(const QString &binary)
    {
        ASSERT_TRUE(QFileInfo(binary).isExecutable()) << binary.toStdString();
        ASSERT_TRUE(locks.acquired());
        ASSERT_TRUE(session.start()) << "Xvfb and openbox did not come up";
    }

    [[nodiscard]] std::string diagnostics() const
    {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).toStdString()
                                              : std::string();
    }
};

} // namespace brevane
