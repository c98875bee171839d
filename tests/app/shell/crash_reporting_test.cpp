/*
 * Drives crash reporting through the user's opt-in setting and checks two results: when the
 * reporter starts and closes, and which report files lying in the folder from earlier runs are
 * uploaded or removed. Tests build a rig on a temporary home, set the opt-in, begin observing it
 * and then turn the main queue, because nothing starts before that turn. Upload tests place their
 * report files before observing, wait for the uploads in flight to reach zero, and only then look
 * at the stub's requests and the folder.
 */
#include "app/cards/settings_model.h"
#include "app/shell/crash_report_upload.h"
#include "app/shell/crash_reporting.h"
#include "platform/crash/crash_reporter.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "platform/paths/paths.h"
#include "tests/app/mail/test_ca.h"
#include "tests/fakes/fake_crash_reporter.h"
#include "tests/fakes/http_stub.h"
#include "tests/fakes/https_front.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/temp_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The tests count these log lines by their text, so a change of wording in the application has to
// be made here too.
const QString kActive = u"Brevane: crash reporting active (opt-in, crashes only, no breadcrumbs, no PII)"_s;
const QString kInactive =
    u"Brevane: no https:// crash-report endpoint configured; crash reporting inactive"_s;
const QString kClosed = u"Brevane: crash reporting turned off; reporter closed"_s;

// Member order matters: the temporary home comes first, so it is in place before anything is built
// and outlives the rest. The reporting object comes last because its constructor takes the
// settings and the reporter, and it is therefore destroyed before them.
struct OptInRig
{
    explicit OptInRig(const QString &endpoint)
        : reporting(settings, reporter, endpoint)
    { }
    // Runs what the opt-in observer has queued. A changed setting has no effect on the reporter
    // until this is called.
    static void turn() { QCoreApplication::processEvents(); }

    TempHome home;
    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath(u"defaults.json"_s)};
    NotificationCenter notifications;
    SettingsModel settings {defaults, notifications};
    FakeCrashReporter reporter;
    CrashReporting reporting;
};

TEST(CrashReportingTest, TheReporterRunsExactlyWhileOptedInWithAnHttpsEndpoint)
{
    OptInRig rig(u"https://crashes.example/api"_s);
    LogCapture log;
    rig.reporting.observeCrashReportOptIn();
    OptInRig::turn();
    EXPECT_EQ(rig.reporter.starts, 0);
    EXPECT_TRUE(log.lines().isEmpty()) << "off at launch: nothing started, nothing logged";

    // Setting the same value twice before one turn must give one start and one log line, not two.
    rig.settings.setSendCrashReports(true);
    rig.settings.setSendCrashReports(true);
    OptInRig::turn();
    EXPECT_EQ(rig.reporter.starts, 1);
    EXPECT_EQ(rig.reporter.options.endpoint, u"https://crashes.example/api"_s);
    EXPECT_EQ(rig.reporter.options.folder, rig.home.path() + u"/.local/share/Brevane/crashes"_s);
    EXPECT_EQ(log.count(kActive), 1);

    rig.settings.setSendCrashReports(false);
    OptInRig::turn();
    EXPECT_EQ(rig.reporter.closes, 1);
    EXPECT_FALSE(rig.reporter.isRunning());
    EXPECT_EQ(log.count(kClosed), 1);
    // The fake counts over its whole life, so a second opt-in after the close brings the starts to
    // 2.
    rig.settings.setSendCrashReports(true);
    OptInRig::turn();
    EXPECT_EQ(rig.reporter.starts, 2);
}

TEST(CrashReportingTest, AnOptInFromEarlierStartsItAtLaunchUnlessTheEndpointIsNotHttps)
{
    for (const QString &endpoint :
        {u"https://crashes.example/api"_s, u"http://crashes.example/api"_s, QString()}) {
        SCOPED_TRACE(endpoint.toStdString());
        OptInRig rig(endpoint);
        // Set before observing begins, which is how a choice stored by an earlier run looks at
        // launch.
        rig.settings.setSendCrashReports(true);
        LogCapture log;
        rig.reporting.observeCrashReportOptIn();
        EXPECT_EQ(rig.reporter.starts, 0) << "not before the next turn of the main queue";
        OptInRig::turn();
        // The null endpoint counts as not secure, just like the http one: both give 0 starts and
        // one inactive line, while https gives 1 start and one active line.
        const bool secure = endpoint.startsWith(u"https://"_s);
        EXPECT_EQ(rig.reporter.starts, secure ? 1 : 0);
        EXPECT_EQ(log.count(secure ? kActive : kInactive), 1);
    }
}

// HTTPS on 127.0.0.1 with a certificate of the test's own authority, in front of `stub`.
HttpsFront loopbackFront(HttpStub &stub)
{
    // The authority is shared, so the certificate the tests add as an extra CA is the one behind
    // this server's certificate.
    const mailtest::TestCA &ca = mailtest::TestCA::shared();
    return {stub, ca.certPath(u"loopback"_s), ca.keyPath(u"loopback"_s)};
}

TEST(CrashReportingTest, EarlierReportsLeaveScrubbedOnlyOptedInOverTrustedHttps)
{
    struct Case
    {
        const char *name;
        bool optedIn;
        bool https;
        bool trusted;
        HttpStub::Response answer;
        int requests;
        bool reportKept;
    };
    const Case cases[] = {
        {"taken: sent once and removed", true, true, true, {200}, 1, false},
        {"refused: kept for the next start", true, true, true, {503}, 1, true},
        {"redirected: not followed, kept", true, true, true, HttpStub::redirect(u"http://127.0.0.1:9/x"_s), 1,
            true},
        {"a server no authority vouches for: nothing sent", true, true, false, {200}, 0, true},
        {"not opted in: nothing sent", false, true, true, {200}, 0, true},
        {"an http endpoint: nothing sent", true, false, true, {200}, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpStub stub;
        stub.respondWith(c.answer);
        HttpsFront front = loopbackFront(stub);
        // The http case points straight at the stub, past the TLS front. The server is reachable
        // there, so zero requests means the client chose not to send.
        const QString endpoint = c.https ? front.url(u"/api/crashes"_s) : stub.origin() + u"/api/crashes"_s;
        OptInRig rig(endpoint);
        // Without this the client has no reason to accept the front's certificate, and the
        // connection ends before any request reaches the stub.
        if (c.trusted)
            rig.reporting.setExtraCaCertificatesForTesting({mailtest::TestCA::shared().certificate()});
        // The real user and host names of this machine go into the report, so that scrubbing has
        // something to replace.
        const CrashReport::Identity me = CrashReportUpload::localIdentity();
        // Asked for only after the rig exists, so that the folder lies under the temporary home.
        const QDir folder(CrashReporting::reportFolder());
        ASSERT_TRUE(folder.mkpath(u"."_s));
        const QString report = folder.filePath(u"crash-1765900000-4242.txt"_s);
        // This report ends before its "frames" line, which marks it as incomplete.
        const QString cutShort = folder.filePath(u"crash-1765900001-4243.txt"_s);
        const auto write = [](const QString &path, const QByteArray &text) {
            // The file closes when the lambda returns, so its bytes are on disk before the folder
            // is read.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
        };
        write(report,
            "signal 11\nbuild dev (Dec 16 2026 18:00:00)\nframes\n" + QFile::encodeName(Paths::home())
                + "/.local/bin/brevane(_ZN7brevane4mainEv+0x1c)[0x55d0]\n/tmp/" + me.user.toUtf8() + "-"
                + me.host.toUtf8() + "/libx.so(+0x20)[0x7f00]\n");
        write(cutShort, "signal 6\nbuild dev\n");
        rig.settings.setSendCrashReports(c.optedIn);

        rig.reporting.observeCrashReportOptIn();
        OptInRig::turn();
        // Already true when no upload has begun, so the turn above must come first; otherwise the
        // wait would end before the work was queued.
        ASSERT_TRUE(waitUntil([&] { return rig.reporting.uploadsInFlight() == 0; }, 60000));

        ASSERT_EQ(stub.requests().size(), c.requests);
        EXPECT_EQ(QFile::exists(report), c.reportKept);
        // The incomplete file goes whenever sending is enabled, whatever the server does. With the
        // untrusted server, for example, the whole report is kept but this one is removed.
        EXPECT_EQ(QFile::exists(cutShort), !(c.optedIn && c.https)) << "a report cut short is never sendable";
        if (c.requests == 0)
            continue;
        const HttpStub::Request &request = stub.requests().first();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/crashes");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        const QJsonObject event = QJsonDocument::fromJson(request.body).object();
        // The object lists its keys in sorted order. Comparing the full list makes any additional
        // field in the upload fail the test.
        EXPECT_EQ(event.keys(), (QStringList {u"build"_s, u"frames"_s, u"signal"_s}));
        EXPECT_EQ(event.value(u"signal"_s).toInt(), 11);
        EXPECT_EQ(QJsonDocument(event.value(u"frames"_s).toArray()).toJson(QJsonDocument::Compact),
            R"json(["~/.local/bin/brevane(_ZN7brevane4mainEv+0x1c)[0x55d0]","/tmp/<user>-<host>/libx.so(+0x20)[0x7f00]"])json");
        // Searched in the raw request rather than the parsed event, so a leak outside the fields
        // checked above fails too.
        for (const QString &personal : {Paths::home(), me.host}) {
            EXPECT_FALSE(request.raw.contains(personal.toUtf8())) << personal.toStdString();
        }
    }
}

TEST(CrashReportingTest, AFileLargerThanAnyReportIsRemovedUnreadAndTheRestAreSent)
{
    HttpStub stub;
    stub.respondWith({200});
    HttpsFront front = loopbackFront(stub);
    OptInRig rig(front.url(u"/api/crashes"_s));
    rig.reporting.setExtraCaCertificatesForTesting({mailtest::TestCA::shared().certificate()});
    const QDir folder(CrashReporting::reportFolder());
    ASSERT_TRUE(folder.mkpath(u"."_s));
    // A gigabyte that takes no disk (a sparse file), with a report's first lines.
    const QString huge = folder.filePath(u"crash-1765900000-1.txt"_s);
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The opening lines are well formed, so only the size can be the reason for rejecting this
        // file.
        file.write("signal 11\nbuild dev\nframes\n/usr/bin/brevane(+0x1)[0x1]\n");
        ASSERT_TRUE(file.resize(qint64(1) << 30));
    }
    // One byte over the bound, and a real report of exactly the bound.
    const QByteArray head = "signal 6\nbuild dev\nframes\n";
    const auto report = [&](qint64 size) {
        QByteArray bytes = head;
        // Adds lines of up to 100 letters, keeping one byte back for the newline so the total
        // lands exactly on the size. The head is 26 bytes: for a size of 100, min(100, 100 - 26 -
        // 1) gives 73 letters and a newline, 26 + 74 = 100. The size must be at least that of the
        // head.
        while (bytes.size() < size)
            bytes += QByteArray(std::min<qint64>(100, size - bytes.size() - 1), 'f') + '\n';
        return bytes;
    };
    const QString over = folder.filePath(u"crash-1765900000-2.txt"_s);
    const QString atBound = folder.filePath(u"crash-1765900000-3.txt"_s);
    // The two sizes differ by one byte, which pins the bound as inclusive: a report of exactly the
    // maximum is still sent.
    for (const auto &[path, size] : {std::pair(over, CrashReportUpload::kMaxReportBytes + 1),
             std::pair(atBound, CrashReportUpload::kMaxReportBytes)}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(report(size)), size);
    }
    rig.settings.setSendCrashReports(true);

    LogCapture log;
    rig.reporting.observeCrashReportOptIn();
    OptInRig::turn();
    ASSERT_TRUE(waitUntil([&] { return rig.reporting.uploadsInFlight() == 0; }, 60000));
    EXPECT_EQ(stub.requests().size(), 1) << "only the report within the bound";
    EXPECT_EQ(folder.entryList({u"crash-*.txt"_s}, QDir::Files), QStringList()) << "sent, or removed unread";
    EXPECT_TRUE(log.contains(
        u"Brevane: crash report crash-1765900000-1.txt is larger than any report (1073741824 bytes); removed unread"_s))
        << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(log.count(u"Brevane: crash report crash-1765900000-3.txt sent"_s), 1);
}

TEST(CrashReportingTest, TheReportOfARealCrashIsWhatTheNextStartSends)
{
    HttpStub stub;
    stub.respondWith({200});
    HttpsFront front = loopbackFront(stub);
    OptInRig rig(front.url(u"/api/crashes"_s));
    rig.reporting.setExtraCaCertificatesForTesting({mailtest::TestCA::shared().certificate()});
    {
        // The crashing run: the handlers are armed here and inherited by a child that only dies.
        const std::unique_ptr<CrashReporter> handlers = makeSignalCrashReporter();
        handlers->start({front.url(u"/api/crashes"_s), CrashReporting::reportFolder()});
        const pid_t child = ::fork();
        // The child must not return into the test framework. If the raise ever came back, _exit
        // ends it without running the parent's destructors or exit handlers, and the count of
        // report files below would fail.
        if (child == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDERR_FILENO);
            ::raise(SIGSEGV);
            ::_exit(0);
        }
        // Waiting for the child ensures that its report is finished before the folder is listed.
        // The status is not examined; the file itself is the evidence of the crash.
        int status = 0;
        ::waitpid(child, &status, 0);
        handlers->close();
    }
    ASSERT_EQ(QDir(CrashReporting::reportFolder()).entryList({u"crash-*.txt"_s}, QDir::Files).size(), 1);

    // The opt-in comes only after the crash, so the rig finds the report as one left by an earlier
    // run.
    rig.settings.setSendCrashReports(true);
    rig.reporting.observeCrashReportOptIn();
    OptInRig::turn();
    ASSERT_TRUE(waitUntil([&] { return rig.reporting.uploadsInFlight() == 0; }, 60000));
    ASSERT_EQ(stub.requests().size(), 1);
    const QJsonObject event = QJsonDocument::fromJson(stub.requests().first().body).object();
    EXPECT_EQ(event.value(u"signal"_s).toInt(), SIGSEGV);
    // More than one frame shows that a call stack was recorded and survived the upload, not just a
    // single address.
    EXPECT_GT(event.value(u"frames"_s).toArray().size(), 1);
    EXPECT_TRUE(QDir(CrashReporting::reportFolder()).entryList({u"crash-*.txt"_s}, QDir::Files).isEmpty());
}

} // namespace
} // namespace brevane
