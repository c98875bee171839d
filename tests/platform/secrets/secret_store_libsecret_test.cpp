#include "platform/secrets/secret_store_libsecret.h"
#include "tests/fakes/private_keyring.h"
#include "tests/fakes/x11_session.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace brevane {

void PrintTo(const SecretReadResult &result, std::ostream *out)
{
    *out << (result.kind == SecretReadResult::Kind::found    ? "found(" + result.text.toStdString() + ")"
            : result.kind == SecretReadResult::Kind::missing ? std::string("missing")
                                                             : "failed("
                + secretStatusName(result.status).toStdString() + ": " + result.detail.toStdString() + ")");
}

void PrintTo(const SecretOutcome &outcome, std::ostream *out)
{
    *out << secretStatusName(outcome.status).toStdString() << " " << outcome.detail.toStdString();
}

namespace {

constexpr char kService[] = "com.brevane.app";

QString uniqueAccount()
{
    return "brevane-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

struct ToolResult
{
    int exitCode = -1;
    QByteArray output;
};

// Runs a command to its end (30 s at most) with `input` on its standard input.
// `output` is its standard output, or both outputs when `merged`.
ToolResult run(const QString &program, const QStringList &arguments, const QByteArray &input = {},
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(), bool merged = false)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (merged)
        process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(30000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput()};
}

ToolResult secretTool(const QStringList &arguments, const QByteArray &input = {},
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    return run("secret-tool", arguments, input, environment);
}

// What `secret-tool search --all` tells of the account's items (it prints their
// attributes on its error output).
QByteArray searchAll(
    const QString &account, const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    return run(
        "secret-tool", {"search", "--all", "service", kService, "account", account}, {}, environment, true)
        .output;
}

// ---------------------------------------------------------------------------
// Against the real Secret Service: the private gnome-keyring that
// tests/harness/with_services.sh starts (never the keyring of whoever runs the tests).

class LibsecretSecretStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("BREVANE_KEYRING_UP") != "1"
            || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs the private Secret Service of tests/harness/with_services.sh";
        live = true;
    }
    void TearDown() override
    {
        if (live)
            clearItems();
    }

    void clearItems() const { secretTool({"clear", "service", kService, "account", account}); }

    [[nodiscard]] ToolResult lookUp() const
    {
        return secretTool({"lookup", "service", kService, "account", account});
    }
    [[nodiscard]] int itemCount() const { return static_cast<int>(searchAll(account).count("label = ")); }
    void storeWithTool(const QByteArray &bytes) const
    {
        ASSERT_EQ(
            secretTool(
                {"store", "--label=made by secret-tool", "service", kService, "account", account}, bytes)
                .exitCode,
            0);
    }

    QString account = uniqueAccount();
    bool live = false;
    LibsecretSecretStore store {kService};
};

TEST_F(LibsecretSecretStoreTest, SavedTextIsTheItemsUtf8DataUntilRemoved)
{
    const QString text = QString::fromUtf8("p\xc3\xa4ss \xe2\x82\xac \xf0\x9f\x98\x80 w\xc3\xb6rd");
    ASSERT_EQ(store.save(account, text), SecretOutcome {});
    const ToolResult found = lookUp();
    EXPECT_EQ(found.exitCode, 0);
    EXPECT_EQ(found.output, text.toUtf8());
    EXPECT_EQ(store.read(account), SecretReadResult::found(text));

    EXPECT_EQ(store.remove(account), SecretOutcome {});
    EXPECT_NE(lookUp().exitCode, 0);
    EXPECT_EQ(itemCount(), 0);
    EXPECT_EQ(store.read(account), SecretReadResult::missing());
}

TEST_F(LibsecretSecretStoreTest, AccountWithoutItemIsMissingAndHasNothingToRemove)
{
    EXPECT_EQ(store.read(account), SecretReadResult::missing());
    EXPECT_EQ(store.remove(account).status, SecretStatus::notFound);
}

TEST_F(LibsecretSecretStoreTest, NewItemIsLabelledAndKeyedByServiceAndAccount)
{
    ASSERT_TRUE(store.save(account, "v").succeeded());
    const QByteArray found = searchAll(account);
    EXPECT_EQ(found.count("label = "), 1) << found.constData();
    EXPECT_TRUE(found.contains("label = Brevane: " + account.toUtf8())) << found.constData();
    EXPECT_TRUE(found.contains("attribute.service = com.brevane.app")) << found.constData();
    EXPECT_TRUE(found.contains("attribute.account = " + account.toUtf8())) << found.constData();
}

TEST_F(LibsecretSecretStoreTest, ReadsAnItemMadeBySecretTool)
{
    storeWithTool("made elsewhere");
    EXPECT_EQ(store.read(account), SecretReadResult::found("made elsewhere"));
}

TEST_F(LibsecretSecretStoreTest, SecondSaveUpdatesTheOneItemInPlace)
{
    for (const bool madeByTool : {false, true}) {
        SCOPED_TRACE(madeByTool ? "first item made by secret-tool" : "first item made by the store");
        account = uniqueAccount();
        if (madeByTool)
            storeWithTool("first");
        else
            ASSERT_TRUE(store.save(account, "first").succeeded());

        ASSERT_EQ(store.save(account, "second"), SecretOutcome {});
        EXPECT_EQ(itemCount(), 1);
        EXPECT_EQ(lookUp().output, QByteArray("second"));
        EXPECT_EQ(store.read(account), SecretReadResult::found("second"));
        clearItems();
    }
}

TEST_F(LibsecretSecretStoreTest, DataThatIsNotUtf8TextIsADecodeError)
{
    const QByteArray notText[] = {
        QByteArray("\xff\xfe"),
        QByteArray("abc\xe2\x82"), // cut off in the middle of a character
        QByteArray("\xed\xa0\x80"), // an encoded surrogate
        QByteArray("\xc0\xaf"), // an overlong form
    };
    for (const QByteArray &bytes : notText) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        storeWithTool(bytes);
        const SecretReadResult result = store.read(account);
        EXPECT_EQ(result.kind, SecretReadResult::Kind::failed);
        EXPECT_EQ(result.status, SecretStatus::decodeError);
    }
    // A byte-order mark is text and stays part of it.
    storeWithTool("\xef\xbb\xbftext");
    EXPECT_EQ(store.read(account), SecretReadResult::found(QChar(0xfeff) + QString("text")));
}

// The secret crosses the bus in the session's encryption (AES blocks of 16 bytes, padded): texts
// around a block's length all come back whole, and none of them shows on the bus in clear.
TEST_F(LibsecretSecretStoreTest, ReadsCrossTheBusEncryptedAndComeBackWholeAtAnyLength)
{
    QProcess monitor;
    monitor.setProcessChannelMode(QProcess::MergedChannels);
    monitor.start("dbus-monitor", {"--session"});
    ASSERT_TRUE(monitor.waitForStarted(30000));
    ASSERT_TRUE(monitor.waitForReadyRead(30000)) << "the monitor did not start";

    const QString texts[] = {
        QString(),
        QStringLiteral("clear-1"),
        QStringLiteral("clear-15-bytes!"),
        QStringLiteral("clear-16-bytes!!"),
        QStringLiteral("clear-17-bytes!!!"),
        QString::fromUtf8("clear-\xc3\xa4-\xf0\x9f\x98\x80-") + QString(40, QLatin1Char('x')),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        storeWithTool(text.toUtf8());
        EXPECT_EQ(store.read(account), SecretReadResult::found(text));
    }
    // A call after the reads: once the monitor has shown it, it has shown everything before it.
    ASSERT_EQ(run("dbus-send",
                  {"--session", "--type=method_call", "--dest=org.freedesktop.DBus", "/",
                      "org.freedesktop.DBus.NameHasOwner", "string:com.brevane.sentinel"})
                  .exitCode,
        0);
    QByteArray seen;
    QElapsedTimer clock;
    clock.start();
    while (!seen.contains("com.brevane.sentinel") && clock.elapsed() < 30000) {
        monitor.waitForReadyRead(100);
        seen += monitor.readAll();
    }
    monitor.kill();
    monitor.waitForFinished();
    ASSERT_TRUE(seen.contains("com.brevane.sentinel"));
    EXPECT_TRUE(seen.contains("dh-ietf1024-sha256-aes128-cbc-pkcs7")) << "no encrypted session was opened";
    EXPECT_TRUE(seen.contains("GetSecret"));
    EXPECT_FALSE(seen.contains("clear-")) << "a secret crossed the bus in clear";
}

TEST_F(LibsecretSecretStoreTest, CallsFromSeveralThreadsAtOnceKeepTheirOwnItems)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 10;
    std::vector<QString> accounts;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        accounts.push_back(uniqueAccount());
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const QString text = QStringLiteral("thread %1 round %2").arg(t).arg(round);
                if (!store.save(accounts[t], text).succeeded()
                    || store.read(accounts[t]) != SecretReadResult::found(text))
                    ++mismatches[t];
            }
            if (!store.remove(accounts[t]).succeeded())
                ++mismatches[t];
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
        EXPECT_EQ(secretTool({"lookup", "service", kService, "account", accounts[t]}).exitCode, 1);
    }
}

// ---------------------------------------------------------------------------
// Without a working Secret Service. GLib keeps one session-bus connection per
// process, so each case runs the store in a child process (this test binary again,
// told what to do through its environment) pointed at a bus of the test's own.

constexpr char kChildOperations[] = "BREVANE_SECRET_STORE_CHILD_OPERATIONS";
constexpr char kChildReachVariable[] = "BREVANE_SECRET_STORE_CHILD_REACH_MS";
constexpr char kChildUnlockVariable[] = "BREVANE_SECRET_STORE_CHILD_UNLOCK_MS";
constexpr int kChildReachMs = 1500;
constexpr int kChildUnlockMs = 2500;
constexpr int kTickMs = 10;

// In the child: runs "read <account>", "save <account> <text>", "remove <account>",
// "unlock <account>", "pause <ms>", "threads" (the names of its threads) and "wait-file <path>" in turn and
// prints "op: <operation> <outcome> <elapsed ms> <ticks>" for each. Each operation runs on a thread of its
// own while the main thread runs its event loop, as the application's does, with a timer ticking every
// kTickMs: <ticks> is how often it fired meanwhile.
bool runAsChild()
{
    const QString script = qEnvironmentVariable(kChildOperations);
    if (script.isEmpty())
        return false;
    LibsecretSecretStore store(kService,
        std::chrono::milliseconds(qEnvironmentVariableIntValue(kChildReachVariable)),
        std::chrono::milliseconds(qEnvironmentVariableIntValue(kChildUnlockVariable)));
    for (const QString &operation : script.split(';', Qt::SkipEmptyParts)) {
        const QStringList words = operation.split(' ');
        QElapsedTimer clock;
        clock.start();
        QString outcome;
        std::atomic<bool> done = false;
        std::thread worker([&] {
            if (words[0] == "read") {
                const SecretReadResult result = store.read(words[1]);
                outcome = result.kind == SecretReadResult::Kind::found ? "found:" + result.text
                    : result.kind == SecretReadResult::Kind::missing   ? QString("missing")
                                                                       : secretStatusName(result.status);
            } else if (words[0] == "save") {
                outcome = secretStatusName(store.save(words[1], words[2]).status);
            } else if (words[0] == "remove") {
                outcome = secretStatusName(store.remove(words[1]).status);
            } else if (words[0] == "unlock") {
                outcome = secretStatusName(store.unlock(words[1]).status);
            } else if (words[0] == "pause") {
                std::this_thread::sleep_for(std::chrono::milliseconds(words[1].toInt()));
                outcome = "ok";
            } else if (words[0] == "threads") {
                // The names of the process's threads, as a look at the process shows them.
                QStringList names;
                for (const QString &task :
                    QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                    QFile comm("/proc/self/task/" + task + "/comm");
                    if (comm.open(QIODevice::ReadOnly))
                        names << QString::fromUtf8(comm.readAll().trimmed()).replace(' ', '_');
                }
                outcome = names.join(',');
            } else if (words[0] == "wait-file") {
                while (!QFile::exists(words[1]) && clock.elapsed() < 30000)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                outcome = QFile::exists(words[1]) ? "ok" : "timeout";
            }
            done = true;
        });
        int ticks = 0;
        QEventLoop loop;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
            ++ticks;
            if (done)
                loop.quit();
        });
        ticker.start(kTickMs);
        loop.exec();
        worker.join();
        std::printf("op: %s %s %lld %d\n", qPrintable(words[0]), qPrintable(outcome), clock.elapsed(), ticks);
        std::fflush(stdout);
    }
    return true;
}

struct ChildOperation
{
    QString name;
    QString outcome;
    qint64 ms = 0;
    int ticks = 0;
};

// Starts this very test again in a child process with the given operations.
class Child
{
public:
    Child(const QString &operations, QProcessEnvironment environment)
    {
        const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
        environment.insert(kChildOperations, operations);
        environment.insert(kChildReachVariable, QString::number(kChildReachMs));
        environment.insert(kChildUnlockVariable, QString::number(kChildUnlockMs));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
    }
    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // The next reported operation, waiting up to `timeoutMs` for it.
    std::optional<ChildOperation> next(int timeoutMs = 60000)
    {
        QElapsedTimer clock;
        clock.start();
        while (true) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (!line.startsWith("op: "))
                    continue;
                const QStringList words = line.mid(4).split(' ');
                if (words.size() == 4)
                    return ChildOperation {words[0], words[1], words[2].toLongLong(), words[3].toInt()};
            }
            if (clock.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return std::nullopt;
            m_process.waitForReadyRead(100);
        }
    }
    // True when the child ended by itself, without a signal, and reported success.
    bool finishedCleanly(int timeoutMs = 60000)
    {
        return m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
};

class LibsecretSecretStoreWithoutService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            GTEST_SKIP() << "needs dbus-daemon";
    }
};

TEST_F(LibsecretSecretStoreWithoutService, EveryOperationFailsUnavailableWithinTheReachTimeout)
{
    if (runAsChild())
        return;

    QTemporaryDir runtime;
    QProcessEnvironment noBus = QProcessEnvironment::systemEnvironment();
    noBus.remove("DBUS_SESSION_BUS_ADDRESS");
    noBus.remove("DISPLAY");
    noBus.insert("XDG_RUNTIME_DIR", runtime.path());
    QProcessEnvironment deadBus = QProcessEnvironment::systemEnvironment();
    deadBus.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime.filePath("no-bus-here"));
    PrivateBus emptyBus;
    PrivateBus stuckBus(/*activatableSecrets=*/true);
    ASSERT_FALSE(emptyBus.address().isEmpty());
    ASSERT_FALSE(stuckBus.address().isEmpty());

    const struct
    {
        const char *name;
        QProcessEnvironment environment;
        qint64 minimumMs; // the stuck service is given up only when the time is up
    } cases[] = {
        {"no session bus at all", noBus, 0},
        {"a session bus address nobody listens on", deadBus, 0},
        {"a session bus without a Secret Service", emptyBus.environment(), 0},
        {"a Secret Service that never finishes starting", stuckBus.environment(), kChildReachMs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Child child("read acc;save acc text;remove acc", c.environment);
        for (const char *operation : {"read", "save", "remove"}) {
            const std::optional<ChildOperation> done = child.next();
            ASSERT_TRUE(done.has_value()) << operation;
            EXPECT_EQ(done->name, operation);
            EXPECT_EQ(done->outcome, "serviceUnavailable");
            // The bus's own call deadlines run on Qt's coarse timers, which may fire 5 % early.
            EXPECT_GE(done->ms, c.minimumMs * 95 / 100);
            EXPECT_LT(done->ms, kChildReachMs + 3000);
        }
        EXPECT_TRUE(child.finishedCleanly());
    }
}

TEST_F(LibsecretSecretStoreWithoutService, SessionBusGoingAwayFailsCallsButDoesNotEndTheProcess)
{
    if (runAsChild())
        return;
    if (!PrivateKeyring::available())
        GTEST_SKIP() << "needs gnome-keyring-daemon, secret-tool and dbus-send";
    PrivateKeyring keyring;
    ASSERT_TRUE(keyring.up());

    Child child("save acc before;read acc;pause 1500;read acc;save acc after", keyring.environment());
    for (const char *expected : {"ok", "found:before"}) {
        const std::optional<ChildOperation> done = child.next();
        ASSERT_TRUE(done.has_value());
        EXPECT_EQ(done->outcome, expected);
    }
    keyring.stop(); // while the child holds its connection to the bus

    const std::optional<ChildOperation> pause = child.next();
    ASSERT_TRUE(pause.has_value()) << "the child ended when its bus went away";
    for (const char *operation : {"read", "save"}) {
        const std::optional<ChildOperation> done = child.next();
        ASSERT_TRUE(done.has_value()) << operation;
        EXPECT_EQ(done->name, operation);
        EXPECT_EQ(done->outcome, "serviceUnavailable");
    }
    EXPECT_TRUE(child.finishedCleanly());
}

// An application that only reads its secrets, as one does at every start, is left with no thread of
// GLib's (its worker and bus threads stay for the life of a process once started); a save still works.
TEST_F(LibsecretSecretStoreWithoutService, ReadingLeavesNoThreadOfGLibBehind)
{
    if (runAsChild())
        return;
    if (!PrivateKeyring::available())
        GTEST_SKIP() << "needs gnome-keyring-daemon, secret-tool and dbus-send";
    PrivateKeyring keyring;
    ASSERT_TRUE(keyring.up());
    ASSERT_EQ(keyring.secretTool({"store", "--label=x", "service", kService, "account", "acc"}, "kept"), 0);

    Child child("read acc;read other;threads;save acc new;read acc", keyring.environment());
    const std::optional<ChildOperation> found = child.next();
    const std::optional<ChildOperation> missing = child.next();
    const std::optional<ChildOperation> threads = child.next();
    ASSERT_TRUE(found && missing && threads);
    EXPECT_EQ(found->outcome, "found:kept");
    EXPECT_EQ(missing->outcome, "missing");
    const QStringList names = threads->outcome.split(',');
    EXPECT_FALSE(names.contains("gmain") || names.contains("gdbus")) << threads->outcome.toStdString();
    for (const char *expected : {"ok", "found:new"}) {
        const std::optional<ChildOperation> done = child.next();
        ASSERT_TRUE(done.has_value());
        EXPECT_EQ(done->outcome, expected);
    }
    EXPECT_TRUE(child.finishedCleanly());
}

// A locked item is there all the same: it must not read as missing (its owner
// would replace it), nor be reported removed, nor be overwritten.
TEST_F(LibsecretSecretStoreWithoutService, LockedItemIsNeitherMissingNorRemoved)
{
    if (runAsChild())
        return;
    if (!PrivateKeyring::available())
        GTEST_SKIP() << "needs gnome-keyring-daemon, secret-tool and dbus-send";
    PrivateKeyring keyring;
    ASSERT_TRUE(keyring.up());
    ASSERT_EQ(secretTool({"store", "--label=x", "service", kService, "account", "acc"}, "kept",
                  keyring.environment())
                  .exitCode,
        0);
    ASSERT_TRUE(keyring.lock());

    // None of them asks to unlock; unlock() does, but without a display the keyring
    // can show no prompt and dismisses it.
    Child child("read acc;remove acc;save acc other;save fresh new;unlock acc", keyring.environment());
    for (const char *operation : {"read", "remove", "save", "save", "unlock"}) {
        const std::optional<ChildOperation> done = child.next();
        ASSERT_TRUE(done.has_value()) << operation;
        EXPECT_EQ(done->name, operation);
        EXPECT_EQ(done->outcome, "locked");
        EXPECT_LT(done->ms, 3000);
    }
    EXPECT_TRUE(child.finishedCleanly());
    // The keyring still holds the item (secret-tool searches without unlocking).
    EXPECT_TRUE(searchAll("acc", keyring.environment()).contains("attribute.account = acc"));
}

// On a desktop the keyring's unlock prompt waits for a person, and libsecret waits with it whatever
// its cancellable says. Reads, saves and removals never ask, so they answer `locked` at once; unlock()
// asks, and gives up at its bound while the prompt is still on screen (the main thread running all
// along), where a person can still answer it.
TEST_F(LibsecretSecretStoreWithoutService, AnUnansweredUnlockPromptIsWaitedForOnlyUntilTheBound)
{
    if (runAsChild())
        return;
    if (!PrivateKeyring::available() || !X11Session::missingTool({"Xvfb", "xdotool"}).isEmpty()
        || !QFile::exists("/usr/libexec/gcr-prompter"))
        GTEST_SKIP()
            << "needs gnome-keyring-daemon with its prompter, secret-tool, dbus-send, Xvfb and xdotool";
    X11Session session;
    ASSERT_TRUE(session.start(QSize(1024, 768), /*withWindowManager=*/false));
    PrivateKeyring keyring(session.display());
    ASSERT_TRUE(keyring.up());
    ASSERT_EQ(keyring.secretTool({"store", "--label=x", "service", kService, "account", "acc"}, "kept"), 0);
    ASSERT_TRUE(keyring.lock());
    const QTemporaryDir dir;
    const QString answered = dir.filePath("answered");

    Child child(
        "read acc;save acc other;save fresh new;remove acc;unlock acc;wait-file " + answered + ";read acc",
        keyring.environment());
    for (const char *operation : {"read", "save", "save", "remove"}) {
        const std::optional<ChildOperation> done = child.next();
        ASSERT_TRUE(done.has_value()) << operation;
        EXPECT_EQ(done->name, operation);
        EXPECT_EQ(done->outcome, "locked");
        EXPECT_LT(done->ms, 3000);
    }
    const std::optional<ChildOperation> unlock = child.next();
    ASSERT_TRUE(unlock.has_value());
    EXPECT_EQ(unlock->outcome, "serviceUnavailable");
    EXPECT_GE(unlock->ms, kChildUnlockMs) << "the prompt was not waited for";
    EXPECT_LT(unlock->ms, kChildReachMs + kChildUnlockMs + 2500);
    // At least a quarter of the ticks a free event loop would have run.
    EXPECT_GE(unlock->ticks, unlock->ms / kTickMs / 4);

    // The prompt is still up: a person types the keyring's password into it.
    const std::optional<QByteArray> typed = session.run("xdotool",
        {"search", "--sync", "--onlyvisible", "--name", "Unlock", "windowfocus", "type", "--delay", "20",
            PrivateKeyring::kPassword});
    ASSERT_TRUE(typed.has_value()) << "no unlock prompt on the display: "
                                   << session.run("xwininfo", {"-root", "-tree"}).value_or("?").toStdString();
    ASSERT_TRUE(session.run("xdotool", {"key", "Return"}).has_value());
    QElapsedTimer clock;
    clock.start();
    while (keyring.locked() != std::optional(false) && clock.elapsed() < 10000)
        QThread::msleep(100);
    EXPECT_EQ(keyring.locked(), std::optional(false)) << "the prompt did not unlock the keyring";
    QFile(answered).open(QIODevice::WriteOnly);

    const std::optional<ChildOperation> waited = child.next();
    ASSERT_TRUE(waited.has_value());
    EXPECT_EQ(waited->outcome, "ok");
    const std::optional<ChildOperation> read = child.next();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->outcome, "found:kept");
    EXPECT_TRUE(child.finishedCleanly());
}

} // namespace
} // namespace brevane
