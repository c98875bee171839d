/*
 * Checks the Keychain's caching, logging and threading over a fake store whose failures, delays
 * and unlock results a test can set. The store counts its calls, so a read count that stays put
 * shows that an answer came from the cache. Calls without a callback return their result directly;
 * calls with one return at once and answer later through the main thread's events, so those tests
 * run the event loop until the answer is there. The last fixture repeats the basic round trip
 * against a real Secret Service.
 */
#include "app/base/keychain.h"
#include "platform/secrets/secret_store_libsecret.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <utility>

#include <gtest/gtest.h>

namespace brevane {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Keychain, outside the unnamed one. A failed comparison then prints, for example, found(pw)
// instead of raw bytes.
void PrintTo(const Keychain::ReadResult &result, std::ostream *out)
{
    using ReadResult = Keychain::ReadResult;
    // There is no default branch, so a compiler that checks enum switches can point here when a
    // kind is added.
    switch (result.kind) {
    case ReadResult::Kind::found:
        *out << "found(" << result.text.toStdString() << ")";
        return;
    case ReadResult::Kind::failed:
        *out << "failed(" << secretStatusName(result.status).toStdString() << ")";
        return;
    case ReadResult::Kind::missing:
        *out << "missing";
        return;
    }
}

namespace {

using ReadResult = Keychain::ReadResult;

// The fixture and the keychain share the store, so a test can change its behaviour and read its
// counters while the keychain is using it.
class KeychainTest : public ::testing::Test
{
protected:
    // A keychain over a new store, as at the start of a case of a table.
    void restart()
    {
        // A new keychain starts with an empty cache, so no row can be answered with a value from
        // the row before. The log is not reset here; tests that check it row by row clear it
        // themselves.
        keychain.reset();
        store = std::make_shared<FakeSecretStore>();
        keychain = std::make_unique<Keychain>(store);
    }

    // Declared before keychain, whose initializer uses it.
    std::shared_ptr<FakeSecretStore> store = std::make_shared<FakeSecretStore>();
    std::unique_ptr<Keychain> keychain = std::make_unique<Keychain>(store);
    LogCapture log;
};

TEST_F(KeychainTest, NeverSavedAccountIsMissingSilentlyAndAskedAgain)
{
    EXPECT_EQ(keychain->read("gmail-oauth-refresh"), ReadResult::missing());
    EXPECT_EQ(keychain->read("gmail-oauth-refresh"), ReadResult::missing());
    // Two reads reached the store, so a missing result is not cached and an item added later can
    // be found.
    EXPECT_EQ(store->readCount(), 2);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(KeychainTest, SavedTextIsFetchedOnceThenServedFromTheCache)
{
    ASSERT_TRUE(keychain->save("key-1", "ai-api-key"));
    EXPECT_EQ(store->item("ai-api-key"), QString("key-1"));
    EXPECT_EQ(keychain->read("ai-api-key"), ReadResult::found("key-1"));
    EXPECT_EQ(keychain->read("ai-api-key"), ReadResult::found("key-1"));
    // Saving doesn't fill the cache: the first read fetches the text and the second is served
    // without the store, which makes one.
    EXPECT_EQ(store->readCount(), 1);
}

TEST_F(KeychainTest, ReadAfterSaveGivesTheNewValueNotTheCachedOne)
{
    store->setItem("history-key", "old");
    ASSERT_EQ(keychain->read("history-key"), ReadResult::found("old"));
    ASSERT_TRUE(keychain->save("new", "history-key"));
    EXPECT_EQ(keychain->read("history-key"), ReadResult::found("new"));
    // One fetch before the save and one after it: the save dropped the cached "old", so the next
    // read had to ask again.
    EXPECT_EQ(store->readCount(), 2);
}

TEST_F(KeychainTest, SavingEmptyTextDeletesTheItem)
{
    store->setItem("local-api-token", "tok");
    ASSERT_EQ(keychain->read("local-api-token"), ReadResult::found("tok"));

    EXPECT_TRUE(keychain->save("", "local-api-token"));
    // The counters are checked before the second empty save below, which may reach the store
    // again.
    EXPECT_EQ(store->saveCount(), 0);
    EXPECT_EQ(store->removeCount(), 1);
    EXPECT_EQ(store->item("local-api-token"), std::nullopt);
    EXPECT_EQ(keychain->read("local-api-token"), ReadResult::missing());
    // Nothing left to delete is success as well.
    EXPECT_TRUE(keychain->save("", "local-api-token"));
}

TEST_F(KeychainTest, RemoveSucceedsWithOrWithoutAnItemAndEmptiesTheCache)
{
    EXPECT_TRUE(keychain->remove("email-password-none"));

    store->setItem("email-password-a1", "pw");
    ASSERT_EQ(keychain->read("email-password-a1"), ReadResult::found("pw"));
    EXPECT_TRUE(keychain->remove("email-password-a1"));
    // The store no longer has the item, so a "pw" here could only have come from a stale cache
    // entry.
    EXPECT_EQ(keychain->read("email-password-a1"), ReadResult::missing());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(KeychainTest, RefusedReadIsReportedLoggedOnceAndNotCached)
{
    const struct
    {
        SecretStatus status;
        const char *logLine; // nullptr: nothing is logged
    } cases[] = {
        {SecretStatus::serviceUnavailable,
            "Brevane keychain: read failed for acc (status serviceUnavailable)"},
        {SecretStatus::locked, "Brevane keychain: read failed for acc (status locked)"},
        {SecretStatus::denied, "Brevane keychain: read failed for acc (status denied)"},
        {SecretStatus::failed, "Brevane keychain: read failed for acc (status failed)"},
        // Data that is not UTF-8 text: failed, but silently.
        {SecretStatus::decodeError, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(secretStatusName(c.status).toStdString());
        restart();
        log.clear();
        // The item is there all along, so the read that follows the failure can succeed without
        // any other change.
        store->setItem("acc", "the-secret");
        store->failReadsWith(c.status);

        EXPECT_EQ(keychain->read("acc"), ReadResult::failed(c.status));
        if (c.logLine)
            EXPECT_EQ(log.lines(), QStringList {c.logLine});
        else
            EXPECT_TRUE(log.lines().isEmpty());

        // Lifting the failure is enough for the next read to succeed. The count of 2 shows that it
        // went to the store and was not answered with a remembered failure.
        store->failReadsWith(std::nullopt);
        EXPECT_EQ(keychain->read("acc"), ReadResult::found("the-secret"));
        EXPECT_EQ(store->readCount(), 2);
    }
}

TEST_F(KeychainTest, FailedSaveKeepsStoreAndCacheAndSaysSo)
{
    store->setItem("ai-api-key", "previous");
    ASSERT_EQ(keychain->read("ai-api-key"), ReadResult::found("previous"));
    store->failSavesWith(SecretStatus::locked);

    EXPECT_FALSE(keychain->save("replacement", "ai-api-key"));
    EXPECT_EQ(log.lines(),
        QStringList {
            "Brevane keychain: save FAILED for ai-api-key (status locked); any previous value is intact"});
    EXPECT_EQ(store->item("ai-api-key"), QString("previous"));
    EXPECT_EQ(keychain->read("ai-api-key"), ReadResult::found("previous"));
    // Had the failed save dropped the cached entry, the read above would have fetched it again and
    // the count would be 2.
    EXPECT_EQ(store->readCount(), 1); // still served from the cache
}

TEST_F(KeychainTest, FailedDeleteReportsFalseButStillEmptiesTheCache)
{
    store->setItem("gmail-app-password", "pw");
    ASSERT_EQ(keychain->read("gmail-app-password"), ReadResult::found("pw"));
    store->failRemovesWith(SecretStatus::denied);

    EXPECT_FALSE(keychain->remove("gmail-app-password"));
    // An empty save takes the same path as remove, so its failure yields the same log line a
    // second time.
    EXPECT_FALSE(keychain->save("", "gmail-app-password"));
    const QString line =
        "Brevane keychain: DELETE FAILED for gmail-app-password (status denied); the secret is "
        "still on disk";
    EXPECT_EQ(log.lines(), (QStringList {line, line}));
    EXPECT_EQ(keychain->read("gmail-app-password"), ReadResult::found("pw"));
    // The cache was emptied although the delete failed, so the second read reports what the store
    // really holds.
    EXPECT_EQ(store->readCount(), 2);
}

TEST_F(KeychainTest, SecretsNeverReachTheLog)
{
    const QString stored = "stored-s3cret-value";
    const QString offered = "offered-s3cret-value";
    store->setItem("acc", stored);
    ASSERT_EQ(keychain->read("acc"), ReadResult::found(stored));
    for (const SecretStatus status : {SecretStatus::failed, SecretStatus::decodeError}) {
        store->failSavesWith(status);
        store->failRemovesWith(status);
        store->failReadsWith(status);
        EXPECT_FALSE(keychain->save(offered, "acc"));
        // The order counts: this failed remove empties the cache, so the read after it reaches the
        // store and fails. Before it, the read would have returned the cached text.
        EXPECT_FALSE(keychain->remove("acc"));
        EXPECT_EQ(keychain->read("acc"), ReadResult::failed(status));
    }
    // With no lines at all the loop below would pass without checking anything.
    ASSERT_FALSE(log.lines().isEmpty());
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.contains(stored)) << line.toStdString();
        EXPECT_FALSE(line.contains(offered)) << line.toStdString();
    }
}

// A read that fetched a value just before a save or delete of the same account
// finished must not leave that superseded value in the cache.
TEST_F(KeychainTest, ReadOverlappingAChangeDoesNotCacheTheSupersededValue)
{
    const struct
    {
        const char *name;
        // The lambdas capture the fixture and look up keychain when they run, so they act on the
        // one restart() has just made.
        std::function<void()> change;
        ReadResult after;
    } cases[] = {
        {"save", [this] { ASSERT_TRUE(keychain->save("new", "acc")); }, ReadResult::found("new")},
        {"delete", [this] { ASSERT_TRUE(keychain->remove("acc")); }, ReadResult::missing()},
        {"empty save", [this] { ASSERT_TRUE(keychain->save("", "acc")); }, ReadResult::missing()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        store->setItem("acc", "old");
        bool changed = false;
        store->setDuringRead([&](const QString &) {
            // std::exchange returns the earlier value, so the change runs during the first read
            // only. The flag is already set while the change runs.
            if (!std::exchange(changed, true))
                c.change();
        });

        // The overlapping read returns what it fetched, as it was when asked.
        EXPECT_EQ(keychain->read("acc"), ReadResult::found("old"));
        ASSERT_TRUE(changed);
        // A cached "old" would be returned here, and the store would have been read once instead
        // of twice.
        EXPECT_EQ(keychain->read("acc"), c.after);
        EXPECT_EQ(store->readCount(), 2);
    }
}

// Caching is held back per account: a save to "other" in the middle of a read of "acc" still lets
// "value" be cached, so the second read needs no fetch.
TEST_F(KeychainTest, ChangeOfAnotherAccountDoesNotStopCaching)
{
    store->setItem("acc", "value");
    bool changed = false;
    store->setDuringRead([&](const QString &) {
        if (!std::exchange(changed, true)) {
            ASSERT_TRUE(keychain->save("x", "other"));
        }
    });
    EXPECT_EQ(keychain->read("acc"), ReadResult::found("value"));
    EXPECT_EQ(keychain->read("acc"), ReadResult::found("value"));
    EXPECT_EQ(store->readCount(), 1);
}

// What the main thread hears from a read it handed to the keychain's queue.
struct Answer
{
    // Empty until the callback has run, which keeps "no answer yet" apart from an answer of
    // missing.
    std::optional<ReadResult> result;
    bool onMainThread = false;
};

// The callback keeps a reference, so the Answer must outlive the pending read. The tests wait for
// the result before theirs goes out of scope.
std::function<void(const ReadResult &)> recordInto(Answer &answer)
{
    return [&answer](const ReadResult &result) {
        answer.result = result;
        answer.onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    };
}

// The main thread's reads wait for the store (and for a person at an unlock prompt) off the main
// thread: the call returns at once, the main thread goes on with its events, and the answer comes
// later, on the main thread.
TEST_F(KeychainTest, MainThreadReadsAnswerLaterOnTheMainThread)
{
    using Prompt = Keychain::Prompt;
    const struct
    {
        const char *name;
        std::optional<SecretStatus> readFailure;
        Prompt prompt;
        bool personUnlocks;
        ReadResult expected;
        // How often an unlock must have been requested. Only a locked store together with
        // Prompt::whenLocked leads to one; a denied read does not.
        int unlocks;
    } rows[] = {
        {"an item", std::nullopt, Prompt::whenLocked, false, ReadResult::found("pw"), 0},
        {"locked, not asked to unlock", SecretStatus::locked, Prompt::never, false,
            ReadResult::failed(SecretStatus::locked), 0},
        {"locked, the prompt dismissed", SecretStatus::locked, Prompt::whenLocked, false,
            ReadResult::failed(SecretStatus::locked), 1},
        {"locked, a person unlocks", SecretStatus::locked, Prompt::whenLocked, true, ReadResult::found("pw"),
            1},
        {"denied: no prompt helps", SecretStatus::denied, Prompt::whenLocked, false,
            ReadResult::failed(SecretStatus::denied), 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        restart();
        store->setItem("acc", "pw");
        store->failReadsWith(r.readFailure);
        // The first read is held at the store until the test lets it go, as a slow keyring holds it.
        QSemaphore release;
        // Atomic because the hook runs off the main thread while the main thread polls it. Only
        // the first read waits: the semaphore is released once, so a retry after an unlock would
        // otherwise block for good.
        std::atomic<bool> held = false;
        store->setDuringRead([&](const QString &) {
            if (!held.exchange(true))
                release.acquire();
        });
        if (r.personUnlocks) {
            // The unlock lifts the failure, so in this row the first read finds the store locked,
            // one unlock follows and the retry returns "pw".
            store->setOnUnlock([this](const QString &) {
                store->failReadsWith(std::nullopt);
                return SecretOutcome {};
            });
        }

        Answer answer;
        keychain->read("acc", recordInto(answer), r.prompt);
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(5);
        // Five ticks of 5 ms show that the main thread's events keep running, and held shows that
        // the read has reached the store. A failed expectation doesn't leave the test, so the
        // release below is still reached.
        EXPECT_TRUE(waitUntil([&] { return ticks >= 5 && held; })) << "the main thread was held up";
        EXPECT_FALSE(answer.result.has_value());

        release.release();
        ASSERT_TRUE(waitUntil([&] { return answer.result.has_value(); }));
        EXPECT_EQ(*answer.result, r.expected);
        EXPECT_TRUE(answer.onMainThread);
        EXPECT_EQ(store->unlockCount(), r.unlocks);
    }
}

TEST_F(KeychainTest, MainThreadReadOfACachedValueAsksNoStoreButStillAnswersLater)
{
    store->setItem("acc", "pw");
    ASSERT_EQ(keychain->read("acc"), ReadResult::found("pw"));
    Answer answer;
    keychain->read("acc", recordInto(answer));
    // Even a cached value is not delivered inside the call, so a caller can rely on its callback
    // running after read has returned.
    EXPECT_FALSE(answer.result.has_value()) << "answered within the call";
    drainMainQueue();
    ASSERT_TRUE(answer.result.has_value());
    EXPECT_EQ(*answer.result, ReadResult::found("pw"));
    // The one fetch belongs to the direct read that filled the cache.
    EXPECT_EQ(store->readCount(), 1);
}

TEST_F(KeychainTest, MainThreadSaveAnswersLaterWithItsResult)
{
    // An empty failure lets the save through; locked refuses it. The same value then decides both
    // expectations below.
    for (const std::optional<SecretStatus> failure :
        {std::optional<SecretStatus>(), std::optional(SecretStatus::locked)}) {
        SCOPED_TRACE(failure ? "refused" : "saved");
        restart();
        store->failSavesWith(failure);
        std::optional<bool> saved;
        keychain->save("new", "acc", [&](bool result) { saved = result; });
        EXPECT_FALSE(saved.has_value());
        ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
        EXPECT_EQ(*saved, !failure);
        // The store is new in each row, so a refused save leaves no item at all.
        EXPECT_EQ(store->item("acc"), failure ? std::nullopt : std::optional<QString>("new"));
    }
}

TEST(KeychainToken, Is43UrlSafeCharactersOf32FreshBytes)
{
    // Base64 turns 30 of the 32 bytes into 40 characters and the last 2 into 3 more, which makes
    // 43 without the padding sign.
    static const QRegularExpression shape("^[A-Za-z0-9_-]{43}$");
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const std::optional<QString> token = Keychain::newToken();
        ASSERT_TRUE(token.has_value());
        ASSERT_TRUE(shape.match(*token).hasMatch()) << token->toStdString();
        EXPECT_EQ(QByteArray::fromBase64(token->toLatin1(), QByteArray::Base64UrlEncoding).size(), 32);
        seen.insert(*token);
    }
    // A set drops duplicates, so a size of 200 means that no token came up twice.
    EXPECT_EQ(seen.size(), 200);
}

// The gateway over the default store and the real Secret Service, which only the
// test harness provides (tests never touch the keyring of the person running them).
class KeychainOverSecretService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("BREVANE_KEYRING_UP") != "1"
            || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs the private Secret Service of tests/harness/with_services.sh";
        // Skipping returns from SetUp before this line, but TearDown still runs, so the flag tells
        // it whether there is anything to clear.
        live = true;
        keychain = std::make_unique<Keychain>(
            std::make_shared<LibsecretSecretStore>(QString::fromLatin1(Keychain::kService)));
    }
    void TearDown() override
    {
        // Clears the item even when the test stops between its save and its delete, so nothing
        // stays in the keyring.
        if (live)
            QProcess::execute("secret-tool", {"clear", "service", Keychain::kService, "account", account});
    }

    // Asks the service through a separate tool, so the Keychain's own reads are not the only
    // evidence. A timeout of 30 seconds, a crash or a non-zero exit code all give nullopt.
    static std::optional<QByteArray> lookUp(const QString &account)
    {
        QProcess tool;
        tool.start("secret-tool", {"lookup", "service", Keychain::kService, "account", account});
        if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            return std::nullopt;
        return tool.readAllStandardOutput();
    }

    // A random name for each test object keeps runs that share a keyring from touching each
    // other's items.
    QString account = "brevane-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool live = false;
    std::unique_ptr<Keychain> keychain;
};

TEST_F(KeychainOverSecretService, SavesReadsAndDeletesThroughTheSecretService)
{
    ASSERT_TRUE(keychain->save("gateway-secret", account));
    EXPECT_EQ(lookUp(account), QByteArray("gateway-secret"));
    EXPECT_EQ(keychain->read(account), ReadResult::found("gateway-secret"));

    // Deletion goes through the empty save, and both the tool and the Keychain must then find
    // nothing.
    ASSERT_TRUE(keychain->save("", account));
    EXPECT_EQ(lookUp(account), std::nullopt);
    EXPECT_EQ(keychain->read(account), ReadResult::missing());
}

} // namespace
} // namespace brevane
