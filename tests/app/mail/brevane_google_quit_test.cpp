// The real program signed in with Google, asked to quit while Google's token endpoint trickles its
// answer. The program reaches Gmail by name and trusts the system's authorities only, so it runs in
// a mount namespace of its own where imap.gmail.com is the loopback and the test CA is the system's
// authority.

#include "app/base/config_files.h"
#include "app/base/keychain.h"
#include "app/mail/google_service_settings.h"
#include "app/mail/google_tokens.h"
#include "core/mail/email_account.h"
#include "platform/defaults/user_defaults.h"
#include "platform/paths/paths.h"
#include "platform/secrets/secret_store_libsecret.h"
#include "tests/app/mail/https_stub.h"
#include "tests/app/mail/scripted_imap_server.h"
#include "tests/app/mail/test_ca.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/real_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using mailtest::HttpsStub;
using mailtest::ScriptedIMAPServer;
using mailtest::TestCA;

const QString kBinary = QStringLiteral(BREVANE_BINARY_DIR "/brevane");
// The program's own deadline of a token request.
constexpr qint64 kTokenDeadlineMs = 30000;

QString hashOf(const QString &certificate)
{
    QProcess openssl;
    openssl.start(u"openssl"_s, {u"x509"_s, u"-hash"_s, u"-noout"_s, u"-in"_s, certificate});
    return openssl.waitForFinished(60000) ? QString::fromLatin1(openssl.readAllStandardOutput()).trimmed()
                                          : QString();
}

TEST(BrevaneSignedInWithGoogle, SigtermEndsItWhileTheTokenEndpointTrickles)
{
    if (const QString missing = missingForRealRuns(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (::geteuid() != 0 || QStandardPaths::findExecutable(u"unshare"_s).isEmpty())
        GTEST_SKIP() << "needs root and unshare for a mount namespace of the program's own";
    HttpsStub google;
    // One byte every five seconds: the answer never completes before the request's deadline.
    google.setResponder([](const HttpsStub::Request &) {
        return HttpsStub::Response {.stream = "{", .streamEveryMs = 5000};
    });
    // Greets, then waits for the sign-in that needs the token.
    ScriptedIMAPServer imap(u"gmail"_s,
        {ScriptedIMAPServer::send("* OK [CAPABILITY IMAP4rev1 AUTH=XOAUTH2] Gimap ready\r\n"),
            ScriptedIMAPServer::hold()},
        993);
    if (imap.port() == 0)
        GTEST_SKIP() << "port 993 of the loopback is taken";

    RealRun run;
    UserDefaults defaults(Paths::userDefaultsFile());
    ASSERT_TRUE(defaults.setValue(u"hasCompletedOnboarding"_s, true));
    ASSERT_TRUE(
        defaults.setValue(GoogleServiceSettings::kTokenEndpointKey, google.url(u"/token"_s).toString()));
    ASSERT_TRUE(defaults.setValue(GoogleServiceSettings::kClientIDKey, u"test-client"_s));
    QDir().mkpath(ConfigFiles::directory());
    ASSERT_TRUE(ConfigFiles::writeJSON(
        EmailAccountStore::encode({{u"g"_s, u"me@gmail.com"_s, EmailProvider::gmail, true}}, {}),
        ConfigFiles::directory() + u"/email.json"_s, std::weak_ptr<UserAlerts> {}));
    Keychain keychain {std::make_shared<LibsecretSecretStore>(QString::fromLatin1(Keychain::kService))};
    const QString refresh = QString::fromLatin1(kGoogleRefreshAccount);
    ASSERT_TRUE(keychain.save(u"a-refresh-token"_s, refresh));
    const auto forget = qScopeGuard([&] { (void)keychain.save(QString(), refresh); });

    // What the namespace mounts over the system's: the test CA as the only authority, and Gmail's
    // name on the loopback.
    const QString certificates = run.home.path() + u"/authorities"_s;
    ASSERT_TRUE(QDir().mkpath(certificates));
    const QString hash = hashOf(TestCA::shared().dir() + u"/ca.pem"_s);
    ASSERT_FALSE(hash.isEmpty());
    ASSERT_TRUE(QFile::copy(TestCA::shared().dir() + u"/ca.pem"_s, certificates + u'/' + hash + u".0"_s));
    const QString hosts = run.home.path() + u"/hosts"_s;
    QFile hostsFile(hosts);
    ASSERT_TRUE(hostsFile.open(QIODevice::WriteOnly)
        && hostsFile.write("127.0.0.1 localhost\n127.0.0.1 imap.gmail.com\n") > 0);
    hostsFile.close();

    ASSERT_NO_FATAL_FAILURE(run.start(kBinary));
    QProcess brevane;
    QProcessEnvironment environment = run.session.environment();
    environment.remove(u"QT_QPA_PLATFORM"_s);
    brevane.setProcessEnvironment(environment);
    brevane.setStandardOutputFile(QProcess::nullDevice());
    brevane.setStandardErrorFile(run.log);
    // unshare and sh replace themselves: the process is the program.
    brevane.start(u"unshare"_s,
        {u"--mount"_s, u"--propagation"_s, u"private"_s, u"sh"_s, u"-c"_s,
            u"mount --bind \"$1\" /etc/ssl/certs && mount --bind \"$2\" /etc/hosts && shift 2 && exec \"$@\""_s,
            u"sh"_s, certificates, hosts, kBinary});
    const auto stop = qScopeGuard([&] {
        if (brevane.state() != QProcess::NotRunning) {
            brevane.kill();
            brevane.waitForFinished(60000);
        }
    });
    ASSERT_TRUE(waitUntil(
        [&] { return !google.requests().isEmpty() || brevane.state() == QProcess::NotRunning; }, 60000))
        << run.diagnostics();
    ASSERT_EQ(brevane.state(), QProcess::Running) << run.diagnostics();
    QElapsedTimer sinceRequest;
    sinceRequest.start();
    EXPECT_TRUE(imap.waitUntilEncrypted(60000)) << "the program signed in over TLS to Gmail's name";

    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(::kill(pid_t(brevane.processId()), SIGTERM), 0);
    ASSERT_TRUE(brevane.waitForFinished(60000)) << run.diagnostics();
    const qint64 toExit = clock.elapsed();
    EXPECT_EQ(brevane.exitStatus(), QProcess::NormalExit) << run.diagnostics();
    EXPECT_EQ(brevane.exitCode(), 0) << run.diagnostics();
    // A quit that waited for the request would end only at the request's own deadline.
    EXPECT_LT(sinceRequest.elapsed(), kTokenDeadlineMs) << "SIGTERM took " << toExit << " ms";
    RecordProperty("sigtermToExitMs", int(toExit));
    std::fprintf(stderr, "SIGTERM to exit with a token request in flight: %lld ms\n", qint64(toExit));
}

} // namespace
} // namespace brevane
