/*
 * Checks how a reply becomes an osascript call, and how the outcome becomes log lines and failure
 * messages. A shell script takes the tool's place and writes its arguments and environment to
 * files in a temporary directory. Tests read those files once the reply queue has finished and the
 * main queue has been drained. SetUp installs a script that succeeds; a test that needs another
 * ending, error output or the system's tool installs it, which also creates a new sender.
 */
#include "app/messages/reply_sender.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/messages/messages_scripting_osascript.h"
#include "platform/paths/paths.h"
#include "tests/fakes/chat_database.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/scoped_environment.h"
#include "tests/fakes/temp_home.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <ostream>

#include <gtest/gtest.h>

// Readable failures: texts as texts, not as arrays of UTF-16 units.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace brevane {
namespace {

const QString kPerson = "buddy \"+15550100\" of (1st service whose service type is iMessage)";

// The script a reply should produce. The text is passed in already escaped, so each test spells
// out the escaping it expects.
QString script(const QString &escapedText, const QString &target)
{
    return "tell application \"Messages\"\n    send \"" + escapedText + "\" to " + target + "\nend tell";
}

// Replies go to a stand-in for osascript: a shell script that writes down its
// arguments and the environment it was started with, prints `stderr` on
// standard error and ends as `ending` says (e.g. "exit 1").
class ReplySenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(out.isValid());
        // These are set in the test's own process to see what a child inherits: LANG has to reach
        // the tool, the other two must not.
        env.set("LD_PRELOAD", "x");
        env.set("FOO", "bar");
        env.set("LANG", "de_DE.UTF-8");
        installFake("exit 0");
    }

    // Failure callbacks refer to the fixture, so whatever the sender left on the main queue is run
    // here, while `failures` still exists.
    void TearDown() override
    {
        sender.reset();
        drainMainQueue();
    }

    // Replies through the tool at `tool` (the system's when empty).
    void useTool(const QString &tool)
    {
        sender.reset();
        auto scripting = tool.isEmpty() ? std::make_shared<MessagesScriptingOsascript>()
                                        : std::make_shared<MessagesScriptingOsascript>(tool);
        sender = std::make_unique<ReplySender>(
            std::move(scripting), std::make_unique<SerialQueue>("com.brevane.reply"));
    }

    // The error output goes into a file that the script prints, not into the script itself, so
    // bytes that are not UTF-8 or that mean something to a shell arrive unchanged.
    void installFake(const QByteArray &ending, const QByteArray &stderrBytes = {})
    {
        const QString fake = out.filePath("osascript");
        QFile errors(out.filePath("stderr"));
        ASSERT_TRUE(errors.open(QIODevice::WriteOnly));
        errors.write(stderrBytes);
        errors.close();
        const QByteArray dir = QFile::encodeName(out.path());
        QFile file(fake);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // /proc/$$/environ shows the environment the shell was started with, without variables the
        // shell sets itself, so a test can compare it exactly. The ending comes last, so the
        // recordings are complete whether the script exits with an error or kills itself.
        file.write("#!/bin/sh\n"
                   "out='"
            + dir
            + "'\n"
              "printf '%s' \"$#\" > \"$out/argc\"\n"
              "printf '%s' \"$1\" > \"$out/arg1\"\n"
              "printf '%s' \"$2\" > \"$out/arg2\"\n"
              "cat /proc/$$/environ > \"$out/environ\"\n"
              "cat \"$out/stderr\" >&2\n"
            + ending + "\n");
        // Closing writes out the buffered script and gives up the write handle; Linux does not run
        // a file that is still open for writing.
        file.close();
        ASSERT_TRUE(QFile::setPermissions(fake,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther));
        useTool(fake);
    }

    // A file that does not exist reads as empty, so a tool that never ran shows up as a failed
    // comparison.
    [[nodiscard]] QByteArray recorded(const QString &name) const
    {
        QFile file(out.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Sends and waits until the reply's work is done and the main queue has run.
    void send(const QString &handle, const QString &text,
        const std::optional<QString> &carried = std::nullopt, std::optional<qint64> rowID = std::nullopt)
    {
        sender->send(handle, text, carried, rowID, [this](const QString &message) {
            failures << message;
            // Once a callback has come on another thread this stays false, so one check covers all
            // the calls so far.
            failuresOnMainThread = failuresOnMainThread && QThread::currentThread() == qApp->thread();
        });
        // The order matters: the failure is passed to the main queue by work on the reply queue,
        // so draining first could miss it.
        sender->waitForQueuedForTesting();
        drainMainQueue();
    }

    TempHome home;
    ScopedEnvironment env;
    LogCapture log;
    QTemporaryDir out;
    QStringList failures;
    bool failuresOnMainThread = true;
    std::unique_ptr<ReplySender> sender;
};

TEST_F(ReplySenderTest, ScriptArgumentsAndEnvironmentReachTheTool)
{
    send("+1 (555) 010-0199", "say \\\"hi\\\"\nsecond line");
    EXPECT_EQ(recorded("argc"), "2");
    EXPECT_EQ(recorded("arg1"), "-e");
    // Each backslash and each quote gets a backslash of its own, so \" becomes \\\", while the
    // line break goes through as it is. In the handle, spaces and parentheses are dropped and the
    // hyphen stays.
    EXPECT_EQ(QString::fromUtf8(recorded("arg2")),
        script("say \\\\\\\"hi\\\\\\\"\nsecond line",
            "buddy \"+1555010-0199\" of (1st service whose service type is iMessage)"));
    // Entries end with a NUL, which leaves an empty piece after the last one. Their order is not
    // fixed, hence the sort.
    QList<QByteArray> environment = recorded("environ").split('\0');
    environment.removeAll(QByteArray());
    std::sort(environment.begin(), environment.end());
    // Exactly three variables: HOME and LANG from the test's environment, and a PATH of its own.
    // FOO and LD_PRELOAD are gone.
    EXPECT_EQ(environment,
        (QList<QByteArray> {
            "HOME=" + QFile::encodeName(home.path()), "LANG=de_DE.UTF-8", "PATH=/usr/bin:/bin"}));
    EXPECT_EQ(log.lines(),
        (QStringList {
            "Brevane reply: target=1:1 sendTimeLookup=none cardCarried=none", "Brevane reply: sent (1:1)"}));
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(ReplySenderTest, ExitStatusDecidesTheFailureMessage)
{
    struct Row
    {
        const char *name;
        QByteArray ending;
        QByteArray stderrBytes;
        QString message;
        QString logLine;
    };
    // Error output is trimmed and shown as the message. When it is empty or not valid UTF-8, a
    // general message gives the status instead, and for a killed tool that is the signal's number,
    // 15 for TERM. With status 0 the error output is ignored.
    const Row rows[] = {
        {"status 1 with an error line", "exit 1", "  12:40: execution error: Can't send. (-1728)\n\n",
            "12:40: execution error: Can't send. (-1728)",
            "Brevane reply: osascript failed (status 1): 12:40: execution error: Can't send. (-1728)"},
        {"status 1 without output", "exit 1", "", "Messages refused the reply (status 1).",
            "Brevane reply: osascript failed (status 1): "},
        {"output that is not UTF-8", "exit 3", "bad \xff\xfe bytes", "Messages refused the reply (status 3).",
            "Brevane reply: osascript failed (status 3): "},
        {"killed by a signal", "kill -TERM $$", "", "Messages refused the reply (status 15).",
            "Brevane reply: osascript failed (status 15): "},
        {"error output on success is no failure", "exit 0", "warning: something", {},
            "Brevane reply: sent (1:1)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        installFake(row.ending, row.stderrBytes);
        failures.clear();
        log.clear();
        send("+15550100", "hi");
        // A row whose message is null, written as {}, expects no failure at all rather than one
        // with an empty text.
        EXPECT_EQ(failures, row.message.isNull() ? QStringList() : QStringList {row.message});
        EXPECT_TRUE(failuresOnMainThread);
        EXPECT_EQ(log.lines(),
            (QStringList {"Brevane reply: target=1:1 sendTimeLookup=none cardCarried=none", row.logLine}));
    }
}

TEST_F(ReplySenderTest, MissingOsascriptTakesTheLaunchFailurePath)
{
    useTool({});
    // Has to come before the send: with a real osascript present, the test would try to send an
    // actual message.
    if (QFileInfo::exists("/usr/bin/osascript"))
        GTEST_SKIP() << "this machine has an osascript";
    send("+15550100", "hi");
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failuresOnMainThread);
    const QString prefix = "Could not start osascript: ";
    ASSERT_TRUE(failures[0].startsWith(prefix)) << failures[0].toStdString();
    // The wording after the prefix comes from the system and can differ, so it only has to be
    // non-empty and the same in the log.
    const QString description = failures[0].mid(prefix.size());
    EXPECT_FALSE(description.isEmpty());
    EXPECT_EQ(log.lines(),
        (QStringList {"Brevane reply: target=1:1 sendTimeLookup=none cardCarried=none",
            "Brevane reply: could not launch osascript: " + description}));
}

TEST_F(ReplySenderTest, TargetFollowsTheSendTimeLookupThenTheCard)
{
    ChatDatabase db(Paths::messagesDatabase());
    // A row id in the database, which hides the fixture's `sender` in this test; the send helper
    // still uses the member. Message 42 is put in a group chat and 43 in a one-to-one chat.
    const qint64 sender = db.addHandle("+15550100");
    db.addMessage(42, "lunch?", sender, {db.addChat("iMessage;+;chat4711", 3)});
    db.addMessage(43, "ok", sender, {db.addChat("iMessage;-;+15550100", 1)});

    struct Row
    {
        const char *name;
        std::optional<QString> carried;
        std::optional<qint64> rowID;
        QString target;
        QString logLine;
    };
    // Only a group found by the lookup overrides the card, so row 43 counts as none. The service
    // in a chat id becomes "any": "SMS;-;chat77" gives "any;-;chat77". In the last row the message
    // does not exist and the card's id is unusable, which leaves the person, though the log still
    // notes that the card carried an id.
    const Row rows[] = {
        {"lookup hit wins over the card", "SMS;-;chat77", 42, "chat id \"any;+;chat4711\"",
            "Brevane reply: target=group sendTimeLookup=hit cardCarried=guid"},
        {"lookup finds a one-to-one chat: the card's", "SMS;-;chat77", 43, "chat id \"any;-;chat77\"",
            "Brevane reply: target=group sendTimeLookup=none cardCarried=guid"},
        {"no row id: the card's", "SMS;-;chat77", std::nullopt, "chat id \"any;-;chat77\"",
            "Brevane reply: target=group sendTimeLookup=none cardCarried=guid"},
        {"nothing usable: the person", "\"()\"", 999, kPerson,
            "Brevane reply: target=1:1 sendTimeLookup=none cardCarried=guid"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        send("+15550100", "hi", row.carried, row.rowID);
        EXPECT_EQ(QString::fromUtf8(recorded("arg2")), script("hi", row.target));
        EXPECT_EQ(log.lines().value(0), row.logLine);
        EXPECT_TRUE(failures.isEmpty());
    }
}

TEST_F(ReplySenderTest, UnreadableDatabaseFallsBackToTheCard)
{
    // No database has been created under the temporary home, so row 42 cannot be looked up. That
    // costs one log line, and the reply still goes out to the card's chat.
    send("+15550100", "hi", "SMS;-;chat77", 42);
    EXPECT_EQ(QString::fromUtf8(recorded("arg2")), script("hi", "chat id \"any;-;chat77\""));
    EXPECT_EQ(log.lines(),
        (QStringList {"Brevane reply: chat.db unreadable at send time; using what the card carried",
            "Brevane reply: target=group sendTimeLookup=none cardCarried=guid",
            "Brevane reply: sent (group)"}));
}

TEST_F(ReplySenderTest, ReturnsBeforeTheToolRuns)
{
    installFake("sleep 0.3; exit 1");
    // Atomic, so it can be read here whichever thread the callback runs on. The script sleeps
    // before it fails, so the count must still be 0 when send returns.
    std::atomic<int> calls = 0;
    sender->send("+15550100", "hi", std::nullopt, std::nullopt, [&](const QString &) { ++calls; });
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }, 10000));
    // The first call has been seen; finishing the queue and draining once more would bring out a
    // second report of the same failure.
    sender->waitForQueuedForTesting();
    drainMainQueue();
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace brevane
