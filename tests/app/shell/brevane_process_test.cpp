#include "app/cards/history_store.h"
#include "platform/defaults/user_defaults.h"
#include "platform/paths/paths.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/session_bus_lock.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/x11_session.h"
#include "tests/fakes/x11_test_client.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QString kBinary = QStringLiteral(BREVANE_BINARY_DIR "/brevane");
const QString kInstaller = QStringLiteral(BREVANE_SOURCE_DIR "/packaging/install-desktop-entry");

// The real application under a private display with a temporary home: started
// as the desktop starts it, its output kept for the failure message.
class Brevane
{
public:
    Brevane(X11Session &session, const QString &logPath, const QStringList &arguments = {})
    {
        QProcessEnvironment environment = session.environment();
        // The tests draw offscreen; the application must meet the X server.
        environment.remove(u"QT_QPA_PLATFORM"_s);
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(logPath, QIODevice::Append);
        m_process.start(kBinary, arguments);
    }
    ~Brevane()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool hasRunningCopySocket()
{
    const QDir folder(qEnvironmentVariable("XDG_RUNTIME_DIR") + u"/brevane"_s);
    return !folder.entryList({u"instance-*.sock"_s}, QDir::System).isEmpty();
}

// Pixels of the top centre light enough to be a card's text: the panels are
// dark, and without a compositor what they leave transparent shows black.
int lightPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            count += qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200;
        }
    }
    return count;
}

std::optional<HistoryEntry> recorded(const QString &title)
{
    const HistoryStore history;
    for (const HistoryEntry &entry : history.entries()) {
        if (entry.title == title)
            return entry;
    }
    return std::nullopt;
}

TEST(BrevaneProcessTest, URLsReachTheRunningCopyAndANewCopyTakesOver)
{
    if (const QString missing = X11Session::missingTool({u"Xvfb"_s, u"openbox"_s, u"xprop"_s});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    if (qEnvironmentVariable("BREVANE_KEYRING_UP") != u"1"_s)
        GTEST_SKIP() << "needs the test session's keyring (run through tests/harness/with_services.sh)";
    ASSERT_TRUE(QFileInfo(kBinary).isExecutable()) << kBinary.toStdString();
    // The application listens on the API's fixed port: one such test at a time.
    const SessionBusLock portLock(u"com.brevane.test.LocalApiPortLock"_s);
    ASSERT_TRUE(portLock.acquired());
    const TempHome home;
    X11Session session;
    ASSERT_TRUE(session.start()) << "Xvfb and openbox did not come up";
    const QString log = home.path() + u"/brevane.log"_s;
    const auto diagnostics = [&] { return readAll(log).toStdString(); };

    Brevane first(session, log);
    ASSERT_TRUE(waitUntil(hasRunningCopySocket, X11Session::kWaitMs)) << diagnostics();
    X11TestClient screen(session.display());
    const QRect topCentre(456, 0, 600, 200);
    EXPECT_EQ(lightPixels(screen.grab(topCentre)), 0) << "nothing shows before a card comes";

    {
        SCOPED_TRACE("a URL opened through the desktop entry becomes a shown card of the running copy");
        QProcess install;
        install.start(kInstaller, {kBinary});
        ASSERT_TRUE(install.waitForFinished(X11Session::kWaitMs));
        ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();
        const QString url = u"brevane://?title=Hello%20from%20a%20script&message=It%20works"_s;
        if (!QStandardPaths::findExecutable(u"xdg-open"_s).isEmpty()) {
            QProcess open;
            QProcessEnvironment environment = session.environment();
            environment.remove(u"QT_QPA_PLATFORM"_s);
            open.setProcessEnvironment(environment);
            open.start(u"xdg-open"_s, {url});
            ASSERT_TRUE(open.waitForFinished(X11Session::kWaitMs));
            EXPECT_EQ(open.exitCode(), 0) << open.readAllStandardError().toStdString();
        } else {
            Brevane forwarder(session, log, {url});
            ASSERT_TRUE(forwarder.process().waitForFinished(X11Session::kWaitMs));
            EXPECT_EQ(forwarder.process().exitCode(), 0);
        }
        std::optional<HistoryEntry> entry;
        EXPECT_TRUE(
            waitUntil([&] { return (entry = recorded(u"Hello from a script"_s)).has_value(); }, 15000))
            << diagnostics();
        if (entry) {
            EXPECT_FALSE(entry->held) << "a low-priority card shows in the mode everything";
            EXPECT_EQ(entry->message, u"It works"_s);
        }
        EXPECT_EQ(first.process().state(), QProcess::Running) << "the running copy stays";
        // The card on screen, kept beside the gallery's pictures.
        QImage shot;
        EXPECT_TRUE(waitUntil(
            [&] {
                shot = screen.grab(topCentre);
                return lightPixels(shot) > 100;
            },
            X11Session::kWaitMs));
        QDir().mkpath(QStringLiteral(BREVANE_BINARY_DIR "/gallery"));
        shot.save(QStringLiteral(BREVANE_BINARY_DIR "/gallery/app-card-from-url.png"));
    }

    {
        SCOPED_TRACE("a second real launch takes over: the older copy claims its shutdown and ends normally");
        Brevane second(session, log);
        ASSERT_TRUE(first.process().waitForFinished(15000)) << diagnostics();
        EXPECT_EQ(first.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.process().exitCode(), 0) << diagnostics();
        EXPECT_TRUE(readAll(log).contains(u"Brevane: found 1 other running instance(s); taking over"_s))
            << diagnostics();
        const UserDefaults defaults(Paths::userDefaultsFile());
        EXPECT_EQ(defaults.stringValue(u"lastTerminationIntent"_s),
            u"deliberate: taken over by a newer instance"_s);

        ASSERT_TRUE(waitUntil(hasRunningCopySocket, X11Session::kWaitMs)) << diagnostics();
        ::kill(pid_t(second.process().processId()), SIGTERM);
        ASSERT_TRUE(second.process().waitForFinished(15000)) << diagnostics();
        EXPECT_EQ(second.process().exitCode(), 2) << "nobody claimed that shutdown";
        EXPECT_TRUE(readAll(log).contains(u"Brevane: unclaimed shutdown — exiting 2 so launchd restarts"_s))
            << diagnostics();
    }
}

} // namespace
} // namespace brevane
