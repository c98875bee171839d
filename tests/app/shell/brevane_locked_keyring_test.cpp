// The real application started while the keyring that holds its token is locked, with the keyring's
// unlock prompt on the same display waiting for a person, as at a desktop where the keyring did not
// open at login. The application must keep running around the prompt.

#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/private_keyring.h"
#include "tests/fakes/real_run.h"
#include "tests/fakes/screen_pixels.h"
#include "tests/fakes/test_child.h"
#include "tests/fakes/x11_session.h"
#include "tests/fakes/x11_test_client.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <csignal>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QString kBinary = QStringLiteral(BREVANE_BINARY_DIR "/brevane");
const QString kToken = u"Lk7r_2bW-qN9xP4sT1vC8mD3eF6gH0jK5nM2sR9uY4w"_s;

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The HTTP status of a card post to the local API with the token, or 0 when nothing answered.
int postCard(const QString &token)
{
    QProcess curl;
    curl.start(u"curl"_s,
        {u"--noproxy"_s, u"*"_s, u"-s"_s, u"-m"_s, u"3"_s, u"-o"_s, u"/dev/null"_s, u"-w"_s,
            u"%{http_code}"_s, u"-H"_s, u"Authorization: Bearer "_s + token, u"-H"_s,
            u"Content-Type: application/json"_s, u"--data-binary"_s, uR"({"title":"From a script"})"_s,
            u"http://127.0.0.1:17893/"_s});
    if (!curl.waitForFinished(10000))
        return 0;
    return curl.readAllStandardOutput().toInt();
}

TEST(BrevaneWithALockedKeyring, KeepsRunningUntilThePromptIsAnsweredAndEndsOnSigterm)
{
    if (const QString missing =
            X11Session::missingTool({u"Xvfb"_s, u"openbox"_s, u"xdotool"_s, u"curl"_s, u"xprop"_s});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    if (!PrivateKeyring::available() || !QFile::exists(u"/usr/libexec/gcr-prompter"_s))
        GTEST_SKIP() << "needs gnome-keyring-daemon with its prompter, secret-tool and dbus-send";
    if (qEnvironmentVariable("BREVANE_KEYRING_UP") != u"1"_s)
        GTEST_SKIP() << "needs the test session's bus (run through tests/harness/with_services.sh)";
    // Its requests go to the program's fixed local address, which the program of another test
    // running at the same moment would hold: a network of its own. (The whole run, under the
    // sanitizers on a busy machine.)
    if (!goOnInANetworkOfItsOwn(600000))
        return;
    RealRun run;
    ASSERT_NO_FATAL_FAILURE(run.start(kBinary));
    PrivateKeyring keyring(run.session.display());
    ASSERT_TRUE(keyring.up());
    ASSERT_EQ(keyring.secretTool({u"store"_s, u"--label=Brevane: local-api-token"_s, u"service"_s,
                                     u"com.brevane.app"_s, u"account"_s, u"local-api-token"_s},
                  kToken.toUtf8()),
        0);
    ASSERT_TRUE(keyring.lock());

    QProcessEnvironment environment = run.session.environment();
    environment.remove(u"QT_QPA_PLATFORM"_s);
    environment.insert(
        u"DBUS_SESSION_BUS_ADDRESS"_s, keyring.environment().value(u"DBUS_SESSION_BUS_ADDRESS"_s));
    int runs = 0;
    const auto start = [&](QProcess &process, const QStringList &arguments = {}) {
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(run.log, QIODevice::Append);
        process.start(kBinary, arguments);
    };
    // Loopback is shared by everything on this machine: another copy may hold the API's port for a
    // while, and a reply is this copy's only once it says it listens.
    const auto portFree = [] { return postCard(kToken) == 0; };
    const auto listening = [&] {
        return waitUntil(
            [&] {
                return readAll(run.log).count(u"Brevane post server listening on 127.0.0.1:17893"_s) > runs;
            },
            60000);
    };
    // The prompter starts on the first unlock request; under load that takes a while.
    const auto promptShows = [&] {
        return waitUntil(
            [&] {
                return run.session
                    .run(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"Unlock"_s})
                    .has_value();
            },
            60000);
    };
    const auto endsOnSigterm = [&](QProcess &process) {
        ::kill(pid_t(process.processId()), SIGTERM);
        // Generous: a sanitizer build on a busy machine takes seconds to end even unlocked; a copy
        // held up by the keyring never ends. How fast it ends is the shutdown benchmark's to say.
        ASSERT_TRUE(process.waitForFinished(60000)) << run.diagnostics();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << run.diagnostics();
        EXPECT_FALSE(readAll(run.log).contains(u"ERROR: AddressSanitizer"_s)) << run.diagnostics();
    };

    {
        SCOPED_TRACE(
            "while the prompt waits, the API refuses even the right token, cards show, SIGTERM ends it");
        ASSERT_TRUE(waitUntil(portFree, 60000)) << "another program holds 127.0.0.1:17893";
        QProcess brevane;
        start(brevane);
        const auto kill = qScopeGuard([&] { X11Session::stop(brevane); });
        ASSERT_TRUE(listening()) << run.diagnostics();
        ++runs;
        const int status = postCard(kToken);
        EXPECT_TRUE(status == 401 || status == 503) << status;
        EXPECT_TRUE(promptShows()) << "the application asked to unlock the keyring";
        // The prompt is light too: out of the way of the card.
        EXPECT_TRUE(run.session
                        .run(u"xdotool"_s,
                            {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"Unlock"_s, u"windowmove"_s,
                                u"0"_s, u"700"_s})
                        .has_value());
        X11TestClient screen(run.session.display());
        const QRect topCentre(456, 0, 600, 200);
        EXPECT_TRUE(waitUntil([&] { return lightPixels(screen.grab(topCentre)) == 0; }, X11Session::kWaitMs))
            << "nothing shows before the card comes";

        QProcess forwarder;
        start(forwarder, {u"brevane://?title=Hello%20while%20locked&message=Still%20here"_s});
        ASSERT_TRUE(forwarder.waitForFinished(X11Session::kWaitMs)) << run.diagnostics();
        EXPECT_EQ(forwarder.exitCode(), 0) << run.diagnostics();
        EXPECT_TRUE(waitUntil([&] { return lightPixels(screen.grab(topCentre)) > 100; }, X11Session::kWaitMs))
            << run.diagnostics();
        EXPECT_EQ(brevane.state(), QProcess::Running);
        EXPECT_EQ(keyring.locked(), std::optional(true));

        endsOnSigterm(brevane);
    }

    {
        SCOPED_TRACE("started again, once a person unlocks the keyring at the prompt the stored token works");
        ASSERT_TRUE(waitUntil(portFree, 60000)) << "another program holds 127.0.0.1:17893";
        QProcess brevane;
        start(brevane);
        const auto kill = qScopeGuard([&] { X11Session::stop(brevane); });
        ASSERT_TRUE(listening()) << run.diagnostics();
        ++runs;
        EXPECT_EQ(postCard(kToken), 401);
        ASSERT_TRUE(promptShows());
        ASSERT_TRUE(
            run.session
                .run(u"xdotool"_s,
                    {u"search"_s, u"--sync"_s, u"--onlyvisible"_s, u"--name"_s, u"Unlock"_s, u"windowfocus"_s,
                        u"type"_s, u"--delay"_s, u"20"_s, QString::fromLatin1(PrivateKeyring::kPassword)})
                .has_value());
        ASSERT_TRUE(run.session.run(u"xdotool"_s, {u"key"_s, u"Return"_s}).has_value());
        EXPECT_TRUE(waitUntil([&] { return postCard(kToken) == 200; }, 60000)) << run.diagnostics();
        EXPECT_EQ(keyring.locked(), std::optional(false));

        endsOnSigterm(brevane);
    }
}

} // namespace
} // namespace brevane
