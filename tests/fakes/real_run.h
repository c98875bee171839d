#pragma once

#include "tests/fakes/session_bus_lock.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/x11_session.h"

#include <QFile>
#include <QFileInfo>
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
