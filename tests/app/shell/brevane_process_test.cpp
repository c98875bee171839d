#include "app/api/post_server.h"
#include "app/base/keychain.h"
#include "app/cards/history_store.h"
#include "platform/defaults/user_defaults.h"
#include "platform/instances/launch_role.h"
#include "platform/paths/paths.h"
#include "platform/secrets/secret_store_libsecret.h"
#include "platform/x11/xcb_display.h"
#include "platform/x11/xcb_reply.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/real_run.h"
#include "tests/fakes/screen_pixels.h"
#include "tests/fakes/test_child.h"
#include "tests/fakes/x11_session.h"
#include "tests/fakes/x11_test_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <memory>
#include <vector>
#include <xcb/shape.h>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QString kBinary = QStringLiteral(BREVANE_BINARY_DIR "/brevane");
const QString kInstaller = QStringLiteral(BREVANE_SOURCE_DIR "/packaging/install-desktop-entry");
// A copy can be found as soon as it listens, which is before it has finished
// launching: a URL launch may wait its whole bound for the copy to answer.
constexpr int kURLLaunchWaitMs = kForwardTimeoutMs + 10000;
// Starting, and ending when asked while still launching (it ends once its
// launch is done), can take a sanitizer build on a busy machine a long while.
constexpr int kSlowWaitMs = 60000;

// The real application, as every test here starts it.
using Brevane = RealBrevane;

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

bool listens(const QProcess &process)
{
    return QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + u"/brevane/instance-"_s
        + QString::number(process.processId()) + u".sock"_s);
}

// The notch panel's window, found by its title; 0 while there is none.
quint32 notchPanelWindow(X11Session &session)
{
    const QByteArray found =
        session.run(u"xdotool"_s, {u"search"_s, u"--name"_s, u"^Brevane notch$"_s}).value_or(QByteArray());
    return found.trimmed().split('\n').first().toUInt();
}

// Whether the window has a bounding shape of its own (else it covers its rectangle).
bool shaped(const QByteArray &display, quint32 window)
{
    const Xcb::Display connection = Xcb::connect(display);
    if (!connection.connection)
        return false;
    const Xcb::Reply<xcb_shape_query_extents_reply_t> extents = Xcb::take(connection.connection,
        xcb_shape_query_extents_reply, xcb_shape_query_extents(connection.connection, window));
    const bool result = extents && extents->bounding_shaped;
    xcb_disconnect(connection.connection);
    return result;
}

// The HTTP status of a card post to the local API with `token`, or 0 when nothing answered.
int postCard(const QString &token)
{
    QProcess curl;
    curl.start(u"curl"_s,
        {u"--noproxy"_s, u"*"_s, u"-s"_s, u"-m"_s, u"3"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s,
            u"%{http_code}"_s, u"-H"_s, u"Authorization: Bearer "_s + token, u"-H"_s,
            u"Content-Type: application/json"_s, u"--data-binary"_s,
            uR"({"title":"With the stored token"})"_s, u"http://127.0.0.1:17893/"_s});
    if (!curl.waitForFinished(10000))
        return 0;
    return curl.readAllStandardOutput().toInt();
}

std::optional<HistoryEntry> recorded(const QString &title)
{
    // What the application's own store, over the same keyring, opens.
    Keychain keychain {std::make_shared<LibsecretSecretStore>(QString::fromLatin1(Keychain::kService))};
    const HistoryStore history {systemScheduler(), keychain};
    if (!waitUntil([&] { return !history.keyPending(); }))
        return std::nullopt;
    for (const HistoryEntry &entry : history.entries()) {
        if (entry.title == title)
            return entry;
    }
    return std::nullopt;
}

TEST(BrevaneProcessTest, URLsReachTheRunningCopyAndANewCopyTakesOver)
{
    if (const QString missing = missingForRealRuns({u"Xvfb"_s, u"openbox"_s, u"xprop"_s}); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    RealRun run;
    ASSERT_NO_FATAL_FAILURE(run.start(kBinary));

    Brevane first(run.session, run.log);
    ASSERT_TRUE(waitUntil(hasRunningCopySocket, X11Session::kWaitMs)) << run.diagnostics();
    X11TestClient screen(run.session.display());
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
            QProcessEnvironment environment = run.session.environment();
            environment.remove(u"QT_QPA_PLATFORM"_s);
            open.setProcessEnvironment(environment);
            open.start(u"xdg-open"_s, {url});
            ASSERT_TRUE(open.waitForFinished(kURLLaunchWaitMs));
            EXPECT_EQ(open.exitCode(), 0) << open.readAllStandardError().toStdString();
        } else {
            Brevane forwarder(run.session, run.log, {url});
            ASSERT_TRUE(forwarder.process().waitForFinished(kURLLaunchWaitMs));
            EXPECT_EQ(forwarder.process().exitCode(), 0);
        }
        std::optional<HistoryEntry> entry;
        EXPECT_TRUE(
            waitUntil([&] { return (entry = recorded(u"Hello from a script"_s)).has_value(); }, 60000))
            << run.diagnostics();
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
        Brevane second(run.session, run.log);
        ASSERT_TRUE(first.process().waitForFinished(kSlowWaitMs)) << run.diagnostics();
        EXPECT_EQ(first.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.process().exitCode(), 0) << run.diagnostics();
        EXPECT_TRUE(readAll(run.log).contains(u"Brevane: found 1 other running instance(s); taking over"_s))
            << run.diagnostics();
        const UserDefaults defaults(Paths::userDefaultsFile());
        EXPECT_EQ(defaults.stringValue(u"lastTerminationIntent"_s),
            u"deliberate: taken over by a newer instance"_s);

        ASSERT_TRUE(waitUntil(hasRunningCopySocket, X11Session::kWaitMs)) << run.diagnostics();
        ::kill(pid_t(second.process().processId()), SIGTERM);
        ASSERT_TRUE(second.process().waitForFinished(kSlowWaitMs)) << run.diagnostics();
        EXPECT_EQ(second.process().exitCode(), 0) << "the session's stop is an orderly one";
    }
}

// A link opened from a terminal: how the command ended and what it said on standard error.
struct Link
{
    int exitCode = -1;
    QString errors;
};

Link openLinks(X11Session &session, const QStringList &urls, int count = 1)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < count; ++i) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = session.environment();
        environment.remove(u"QT_QPA_PLATFORM"_s);
        process->setProcessEnvironment(environment);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(kBinary, urls);
        processes.push_back(std::move(process));
    }
    Link link;
    for (const auto &process : processes) {
        if (!process->waitForFinished(kURLLaunchWaitMs + kSlowWaitMs))
            return {};
        link.exitCode = std::max(link.exitCode, process->exitCode());
        link.errors += QString::fromUtf8(process->readAllStandardError());
    }
    return link;
}

int timesRecorded(const QString &title)
{
    Keychain keychain {std::make_shared<LibsecretSecretStore>(QString::fromLatin1(Keychain::kService))};
    const HistoryStore history {systemScheduler(), keychain};
    if (!waitUntil([&] { return !history.keyPending(); }))
        return -1;
    int count = 0;
    for (const HistoryEntry &entry : history.entries())
        count += entry.title == title;
    return count;
}

TEST(BrevaneProcessTest, ALinkOpensOnceWhateverTheCopyDoesAndOneNotShownIsSaid)
{
    if (const QString missing = missingForRealRuns({u"Xvfb"_s, u"openbox"_s}); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    RealRun run;
    ASSERT_NO_FATAL_FAILURE(run.start(kBinary));
    Brevane copy(run.session, run.log);
    ASSERT_TRUE(waitUntil(hasRunningCopySocket, X11Session::kWaitMs)) << run.diagnostics();
    const Link ready = openLinks(run.session, {u"brevane://?title=Ready"_s});
    EXPECT_EQ(ready.exitCode, 0) << ready.errors.toStdString();
    EXPECT_EQ(ready.errors, QString());
    ASSERT_TRUE(waitUntil([] { return timesRecorded(u"Ready"_s) == 1; }, kSlowWaitMs)) << run.diagnostics();

    {
        SCOPED_TRACE("a copy stopped while the link waits shows it once, when it goes on");
        const pid_t pid = pid_t(copy.process().processId());
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        // The launcher's whole wait, then the program's look, which has no time left to send it again.
        const Link busy = openLinks(run.session, {u"brevane://?title=Busy"_s});
        ASSERT_EQ(::kill(pid, SIGCONT), 0);
        EXPECT_EQ(busy.exitCode, 1);
        EXPECT_TRUE(
            busy.errors.contains(u"brevane: brevane://?title=Busy: the running copy did not answer in "
                                 u"time; it may still open it when it does\n"_s))
            << busy.errors.toStdString();
        // A later link is read after everything waiting before it.
        const Link after = openLinks(run.session, {u"brevane://?title=After"_s});
        EXPECT_EQ(after.exitCode, 0) << after.errors.toStdString();
        ASSERT_TRUE(waitUntil([] { return timesRecorded(u"After"_s) == 1; }, kSlowWaitMs))
            << run.diagnostics();
        EXPECT_EQ(timesRecorded(u"Busy"_s), 1) << run.diagnostics();
    }
    {
        SCOPED_TRACE("links over the rate limit say so and end with status 1");
        const QString url = u"brevane://?title=Burst"_s;
        const Link burst = openLinks(run.session, {url}, 16);
        EXPECT_EQ(burst.exitCode, 1);
        const QString refused = u"brevane: "_s + url
            + u": not opened: more than 12 brevane: links in 10 seconds; try again in a moment\n"_s;
        EXPECT_GE(burst.errors.count(refused), 1) << burst.errors.toStdString();
        EXPECT_EQ(burst.errors.size(), burst.errors.count(refused) * refused.size())
            << "nothing else is said: " << burst.errors.toStdString();
    }
    EXPECT_EQ(copy.process().state(), QProcess::Running);
}

TEST(BrevaneProcessTest, AURLLaunchWithNoCopyRunningBecomesTheRunningCopyAndOpensIt)
{
    if (const QString missing = missingForRealRuns(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    RealRun run;
    ASSERT_NO_FATAL_FAILURE(run.start(kBinary));

    // As the desktop starts the handler of a link: the command, which finds no copy to hand it to.
    Brevane opener(
        run.session, run.log, {u"brevane://?title=Before%20any%20copy&message=Opened%20at%20launch"_s});
    // The process started is the program itself (the command became it), and it stays as the running copy.
    ASSERT_TRUE(waitUntil([&] { return listens(opener.process()); }, kSlowWaitMs)) << run.diagnostics();
    EXPECT_EQ(QFileInfo(u"/proc/"_s + QString::number(opener.process().processId()) + u"/exe"_s)
                  .canonicalFilePath(),
        QFileInfo(QStringLiteral(BREVANE_BINARY_DIR "/brevane-app")).canonicalFilePath());
    std::optional<HistoryEntry> entry;
    EXPECT_TRUE(waitUntil([&] { return (entry = recorded(u"Before any copy"_s)).has_value(); }, kSlowWaitMs))
        << run.diagnostics();
    if (entry)
        EXPECT_EQ(entry->message, u"Opened at launch"_s);
    EXPECT_EQ(opener.process().state(), QProcess::Running) << run.diagnostics();
    ::kill(pid_t(opener.process().processId()), SIGTERM);
    ASSERT_TRUE(opener.process().waitForFinished(kSlowWaitMs)) << run.diagnostics();
    EXPECT_EQ(opener.process().exitCode(), 0) << run.diagnostics();
}

TEST(BrevaneProcessTest, SignalsEndItAsTheirSenderMeant)
{
    if (const QString missing = missingForRealRuns(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    RealRun run;
    ASSERT_NO_FATAL_FAILURE(run.start(kBinary));

    struct Case
    {
        const char *name;
        int signal;
        std::optional<QString> intent; // none: a crash, which reaches no termination
    };
    const QString unclaimedLine =
        u"Brevane: unclaimed shutdown — exiting 2 so its systemd user unit restarts it"_s;
    const Case cases[] = {
        {"Ctrl-C in the terminal is the user stopping it", SIGINT,
            u"deliberate: interrupted from the terminal (SIGINT)"_s},
        {"a logout or `systemctl --user stop` is an orderly stop", SIGTERM,
            u"deliberate: stopped by the session or the service manager (SIGTERM)"_s},
        {"the session hanging up is an orderly stop", SIGHUP, u"deliberate: the session hung up (SIGHUP)"_s},
        // Ended by a signal: a failure to the unit's Restart=on-failure, which starts it again.
        {"a crash stays a crash", SIGKILL, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(run.log);
        (void)UserDefaults(Paths::userDefaultsFile()).removeValue(u"lastTerminationIntent"_s);
        Brevane brevane(run.session, run.log);
        ASSERT_TRUE(waitUntil([&] { return listens(brevane.process()); }, kSlowWaitMs)) << run.diagnostics();
        // It listens before its launch marks the run as under way.
        ASSERT_TRUE(waitUntil(
            [] { return UserDefaults(Paths::userDefaultsFile()).boolValue(u"brevaneRunningCleanly"_s); },
            kSlowWaitMs))
            << run.diagnostics();
        ::kill(pid_t(brevane.process().processId()), c.signal);
        ASSERT_TRUE(brevane.process().waitForFinished(kSlowWaitMs)) << run.diagnostics();
        const UserDefaults defaults(Paths::userDefaultsFile());
        if (c.intent) {
            EXPECT_EQ(brevane.process().exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(brevane.process().exitCode(), 0) << run.diagnostics();
            EXPECT_EQ(defaults.boolValue(u"brevaneRunningCleanly"_s), false) << "the run ended cleanly";
        } else {
            EXPECT_EQ(brevane.process().exitStatus(), QProcess::CrashExit);
            EXPECT_EQ(defaults.boolValue(u"brevaneRunningCleanly"_s), true) << "the next launch sees a crash";
        }
        EXPECT_EQ(defaults.stringValue(u"lastTerminationIntent"_s), c.intent);
        EXPECT_FALSE(readAll(run.log).contains(unclaimedLine)) << run.diagnostics();
        EXPECT_FALSE(readAll(run.log).contains(u"launchd"_s)) << run.diagnostics();
    }
}

TEST(BrevaneProcessTest, LaunchesStartedTogetherLeaveOneCopy)
{
    if (const QString missing = missingForRealRuns(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    // Its requests go to the program's fixed local address, which the program of another test
    // running at the same moment would hold: a network of its own. (The whole run, under the
    // sanitizers on a busy machine.)
    if (!goOnInANetworkOfItsOwn(600000))
        return;
    RealRun run;
    ASSERT_NO_FATAL_FAILURE(run.start(kBinary));
    // First launches: no token in the keyring yet, so each copy makes and stores one of its own.
    const QString tokenAccount = QString::fromLatin1(PostServer::kTokenAccount);
    LibsecretSecretStore secrets(QString::fromLatin1(Keychain::kService));
    (void)secrets.remove(tokenAccount);

    // As `brevane & brevane & brevane & brevane & brevane &` starts them.
    std::vector<std::unique_ptr<Brevane>> launches;
    for (int i = 0; i < 5; ++i)
        launches.push_back(std::make_unique<Brevane>(run.session, run.log));
    const auto running = [&] {
        std::vector<Brevane *> left;
        for (const auto &launch : launches) {
            if (launch->process().state() != QProcess::NotRunning)
                left.push_back(launch.get());
        }
        return left;
    };
    (void)waitUntil([&] { return running().size() <= 1; }, 60000);
    ASSERT_EQ(running().size(), 1u) << run.diagnostics();
    // How the others ended is the takeover's business: a copy still busy
    // launching when asked to quit is forced after 3 s.
    Brevane &survivor = *running().front();
    ASSERT_TRUE(waitUntil([&] { return listens(survivor.process()); }, X11Session::kWaitMs))
        << run.diagnostics();

    // The hooks read the token from the keyring: the copy left accepts that one, whichever copy stored
    // it last.
    const auto stored = [&] {
        const SecretReadResult result = secrets.read(tokenAccount);
        return result.kind == SecretReadResult::Kind::found ? result.text : QString();
    };
    EXPECT_TRUE(waitUntil(
        [&] {
            const QString token = stored();
            return !token.isEmpty() && postCard(token) == 200;
        },
        kSlowWaitMs))
        << run.diagnostics();

    // The one left is the running copy a URL reaches.
    Brevane opener(run.session, run.log, {u"brevane://?title=After%20the%20burst"_s});
    ASSERT_TRUE(opener.process().waitForFinished(kURLLaunchWaitMs)) << run.diagnostics();
    EXPECT_EQ(opener.process().exitCode(), 0) << run.diagnostics();
    EXPECT_TRUE(waitUntil([&] { return recorded(u"After the burst"_s).has_value(); }, 60000))
        << run.diagnostics();
    EXPECT_EQ(survivor.process().state(), QProcess::Running) << run.diagnostics();
}

TEST(BrevaneProcessTest, WithoutACompositorThePanelsShowTheDesktopAroundWhatTheyDraw)
{
    if (const QString missing =
            missingForRealRuns({u"Xvfb"_s, u"openbox"_s, u"xdotool"_s, u"xsetroot"_s, u"picom"_s});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    RealRun run;
    // The setup guide, and the card saying where Brevane is on a desktop without a tray, would cover
    // the desktop this test looks at.
    ASSERT_TRUE(UserDefaults(Paths::userDefaultsFile())
                    .setValues({{u"hasCompletedOnboarding"_s, true}, {u"toldWayInWithoutTray"_s, true}}));
    ASSERT_NO_FATAL_FAILURE(run.start(kBinary));
    ASSERT_TRUE(run.session.run(u"xsetroot"_s, {u"-solid"_s, u"#0000ff"_s}));

    Brevane app(run.session, run.log);
    quint32 panel = 0;
    ASSERT_TRUE(waitUntil([&] { return (panel = notchPanelWindow(run.session)) != 0; }, 60000))
        << run.diagnostics();
    X11TestClient screen(run.session.display());
    // The band the panel covers (820 of the screen's 982 rows), and the
    // desktop as the screen shows it below the band: the root's blue, or what
    // a compositor paints for the root.
    const QRect band(0, 0, 1512, 820);
    const auto desktop = [&] { return screen.grab(QRect(5, 970, 1, 1)).pixel(0, 0); };
    QDir().mkpath(QStringLiteral(BREVANE_BINARY_DIR "/gallery"));
    const auto save = [](const QImage &shot, const QString &name) {
        shot.save(QStringLiteral(BREVANE_BINARY_DIR "/gallery/") + name);
    };
    const auto desktopShows = [&](const QString &name) {
        QImage shot;
        const bool shows = waitUntil(
            [&] {
                shot = screen.grab(band);
                return shareOf(shot, desktop()) > 0.98;
            },
            20000);
        save(shot, name);
        return shows;
    };

    {
        SCOPED_TRACE("no compositor: the panel is shaped to what it draws; the desktop shows around it");
        EXPECT_TRUE(waitUntil([&] { return shaped(run.session.display(), panel); }, X11Session::kWaitMs));
        EXPECT_EQ(desktop() & 0xFFFFFF, 0x0000FFu);
        EXPECT_TRUE(desktopShows(u"app-desktop-without-compositor.png"_s)) << run.diagnostics();

        Brevane forwarder(
            run.session, run.log, {u"brevane://?title=Shaped&message=The%20desktop%20shows%20around%20me"_s});
        ASSERT_TRUE(forwarder.process().waitForFinished(X11Session::kWaitMs));
        QImage shot;
        EXPECT_TRUE(waitUntil(
            [&] {
                shot = screen.grab(band);
                return lightPixels(shot.copy(456, 0, 600, 200)) > 100 && shareOf(shot, 0x0000FF) > 0.8;
            },
            X11Session::kWaitMs))
            << run.diagnostics();
        save(shot, u"app-card-without-compositor.png"_s);
        EXPECT_TRUE(desktopShows(u"app-desktop-after-card.png"_s)) << "the card went";
    }
    {
        SCOPED_TRACE("a compositor starts: the panel covers its band again, blended with the desktop");
        QProcess &picom = run.session.spawn(u"picom"_s, {u"--backend"_s, u"xrender"_s});
        EXPECT_TRUE(waitUntil([&] { return !shaped(run.session.display(), panel); }, X11Session::kWaitMs))
            << run.diagnostics();
        EXPECT_TRUE(desktopShows(u"app-desktop-with-compositor.png"_s));

        SCOPED_TRACE("the compositor stops: shaped again");
        X11Session::stop(picom);
        EXPECT_TRUE(waitUntil([&] { return shaped(run.session.display(), panel); }, X11Session::kWaitMs))
            << run.diagnostics();
        EXPECT_TRUE(desktopShows(u"app-desktop-after-compositor.png"_s));
    }
    EXPECT_EQ(app.process().state(), QProcess::Running) << run.diagnostics();
}

// Where the window is on the root; empty while it cannot be read.
QRect rootGeometry(const QByteArray &display, quint32 window)
{
    const Xcb::Display connection = Xcb::connect(display);
    if (!connection.connection)
        return {};
    xcb_connection_t *c = connection.connection;
    QRect result;
    const Xcb::Reply<xcb_get_geometry_reply_t> geometry =
        Xcb::take(c, xcb_get_geometry_reply, xcb_get_geometry(c, window));
    const Xcb::Reply<xcb_translate_coordinates_reply_t> origin = Xcb::take(
        c, xcb_translate_coordinates_reply, xcb_translate_coordinates(c, window, connection.root, 0, 0));
    if (geometry && origin)
        result = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    xcb_disconnect(c);
    return result;
}

// Qt gives a window that stops letting the pointer through an input region of
// its size then; the notch panel grows after that, as it opens.
TEST(BrevaneProcessTest, WithACompositorClicksReachTheOpenPanelWhereverItGrew)
{
    if (const QString missing = missingForRealRuns({u"Xvfb"_s, u"openbox"_s, u"xdotool"_s, u"picom"_s});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    RealRun run;
    ASSERT_TRUE(UserDefaults(Paths::userDefaultsFile())
                    .setValues({{u"hasCompletedOnboarding"_s, true}, {u"toldWayInWithoutTray"_s, true}}));
    ASSERT_NO_FATAL_FAILURE(run.start(kBinary));
    run.session.spawn(u"picom"_s, {u"--backend"_s, u"xrender"_s});

    Brevane app(run.session, run.log);
    quint32 panel = 0;
    ASSERT_TRUE(waitUntil([&] { return (panel = notchPanelWindow(run.session)) != 0; }, 60000))
        << run.diagnostics();
    ASSERT_TRUE(waitUntil([&] { return !shaped(run.session.display(), panel); }, X11Session::kWaitMs))
        << "Brevane never saw the compositor\n"
        << run.diagnostics();
    X11TestClient client(run.session.display());
    const quint32 below = client.createPressTarget(QRect(0, 0, 1512, 982));
    const QRect resting = rootGeometry(run.session.display(), panel);

    // Pointer motion reaches Brevane as raw motion only when the pointer moves by itself.
    const auto moveTo = [&](QPoint point) {
        return run.session
                   .run(u"xdotool"_s,
                       {u"mousemove"_s, QString::number(point.x() - 1), QString::number(point.y())})
                   .has_value()
            && run.session.run(u"xdotool"_s, {u"mousemove_relative"_s, u"1"_s, u"0"_s}).has_value();
    };
    ASSERT_TRUE(moveTo(QPoint(756, 5)));
    QRect open;
    ASSERT_TRUE(waitUntil(
        [&] {
            open = rootGeometry(run.session.display(), panel);
            return open.height() >= 150;
        },
        X11Session::kWaitMs))
        << "the panel never opened; at rest it was " << resting.width() << "x" << resting.height() << "\n"
        << run.diagnostics();

    // The far corner of the open panel, where the resting notch never reached; then a point well
    // below it, whose press reaching the window below is the first when the corner's reached Brevane.
    const QPoint corner = open.bottomRight() - QPoint(30, 30);
    ASSERT_FALSE(resting.contains(corner));
    const QPoint outside(100, 950);
    ASSERT_TRUE(run.session.run(u"xdotool"_s,
        {u"mousemove"_s, QString::number(corner.x()), QString::number(corner.y()), u"click"_s, u"1"_s}));
    ASSERT_TRUE(run.session.run(u"xdotool"_s,
        {u"mousemove"_s, QString::number(outside.x()), QString::number(outside.y()), u"click"_s, u"1"_s}));
    const std::optional<QPoint> press = client.nextPress(below, X11Session::kWaitMs);
    ASSERT_TRUE(press.has_value()) << run.diagnostics();
    EXPECT_EQ(*press, outside) << "the window below heard a press at (" << press->x() << ", " << press->y()
                               << "); the click at (" << corner.x() << ", " << corner.y()
                               << ") in the open panel (" << open.x() << ", " << open.y() << ", "
                               << open.width() << "x" << open.height() << ") fell through it";
    EXPECT_EQ(app.process().state(), QProcess::Running) << run.diagnostics();
}

// The setup guide's window, found by its title; 0 while there is none.
quint32 guideWindow(X11Session &session)
{
    const QByteArray found =
        session.run(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Welcome to Brevane$"_s})
            .value_or(QByteArray());
    return found.trimmed().split('\n').first().toUInt();
}

// Without the desktop's calendar service running and with no vCards to read,
// the service's client libraries are never loaded.
TEST(BrevaneProcessTest, AtRestWithoutTheCalendarServiceItsClientIsNotLoaded)
{
    if (const QString missing = missingForRealRuns(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    RealRun run;
    ASSERT_TRUE(UserDefaults(Paths::userDefaultsFile()).setValue(u"hasCompletedOnboarding"_s, true));
    ASSERT_NO_FATAL_FAILURE(run.start(kBinary));

    Brevane app(run.session, run.log);
    ASSERT_TRUE(
        waitUntil([&] { return listens(app.process()) && notchPanelWindow(run.session) != 0; }, kSlowWaitMs))
        << run.diagnostics();
    // Well past the launch steps that follow the first panel.
    QThread::msleep(3000);
    const QString maps = readAll(u"/proc/%1/maps"_s.arg(app.process().processId()));
    ASSERT_FALSE(maps.isEmpty());
    for (const QString &library :
        {u"/libbrevane-eds.so"_s, u"/libecal-"_s, u"/libebook-"_s, u"/libedataserver-"_s, u"/libcamel-"_s}) {
        EXPECT_FALSE(maps.contains(library)) << qPrintable(library);
    }
}

TEST(BrevaneProcessTest, AFirstLaunchShowsTheGuideUntilItIsFinished)
{
    if (const QString missing = missingForRealRuns({u"Xvfb"_s, u"openbox"_s, u"xdotool"_s});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    RealRun run;
    ASSERT_NO_FATAL_FAILURE(run.start(kBinary));

    {
        Brevane first(run.session, run.log);
        quint32 window = 0;
        ASSERT_TRUE(waitUntil([&] { return (window = guideWindow(run.session)) != 0; }, kSlowWaitMs))
            << run.diagnostics();
        // Without a phone or the Messages database, every page in turn: Next, Skip for now, Next, Next,
        // Skip for now and Finish, all at the footer's right end.
        const QString id = QString::number(window);
        for (int press = 0; press < 6; ++press) {
            run.session.run(
                u"xdotool"_s, {u"mousemove"_s, u"--window"_s, id, u"840"_s, u"590"_s, u"click"_s, u"1"_s});
            QThread::msleep(700);
        }
        ASSERT_TRUE(waitUntil([&] { return guideWindow(run.session) == 0; }, X11Session::kWaitMs))
            << "the guide is still open\n"
            << run.diagnostics();
        EXPECT_TRUE(UserDefaults(Paths::userDefaultsFile()).boolValue(u"hasCompletedOnboarding"_s))
            << readAll(Paths::userDefaultsFile()).toStdString();
        first.process().terminate();
        ASSERT_TRUE(first.process().waitForFinished(kSlowWaitMs));
    }
    {
        Brevane second(run.session, run.log);
        ASSERT_TRUE(waitUntil([&] { return listens(second.process()); }, kSlowWaitMs)) << run.diagnostics();
        // Well past the guide's delay after the launch.
        QThread::msleep(3000);
        EXPECT_EQ(guideWindow(run.session), 0u) << "the guide came back after it was finished";
    }
}

} // namespace
} // namespace brevane
