/*
 * Drives an AIStore through start, edits and save, and checks where its state shows: ai.json in a
 * temporary home, one item in a fake secret store, the log, the announcements and the store's own
 * getters. A test usually prepares the file and the item first, then builds the store, waits until
 * the key has loaded, and only then edits or asserts. The rule behind most cases is that a key
 * belongs to the normalized endpoint it was saved for, and config() hands it out for that endpoint
 * alone. The file and the secret item are separate steps of a save, so one can fail while the
 * other succeeds.
 */
#include "app/base/config_files.h"
#include "app/base/keychain.h"
#include "app/messages/ai_store.h"
#include "core/cards/bound_secret.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/recording_alerts.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <ostream>

#include <gtest/gtest.h>

// Readable failures: texts as texts, not as arrays of UTF-16 units.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace brevane {
namespace {

const QString kAccount = "ai-api-key";
const QString kEndpoint = "https://api.example.com/v1";
// The normalized form of kEndpoint, which keys are bound to: the default https port is spelled
// out, so the same address written with or without :443 compares equal.
const QString kDestination = "https://api.example.com:443/v1";
const QString kOtherEndpoint = "https://other.example.org";
// An endpoint without a path ends at the port, with no trailing slash.
const QString kOtherDestination = "https://other.example.org:443";

// Gives the exact item expected in the secret store for a key and its normalized destination, so
// tests can compare whole items without repeating the encoding.
QString bound(const QString &key, const QString &destination)
{
    return BoundSecret {key, destination}.encoded();
}

// A temporary home with ai.json in its configuration folder, a fake secret
// store and a count of "BrevaneAIChanged".
class AIStoreTest : public ::testing::Test
{
protected:
    // Declared before `changed`: members are destroyed in reverse order, so the token goes before
    // the center it came from.
    NotificationCenter notifications;

    void SetUp() override
    {
        // Observing starts before a test builds its store, so announcements made while the store
        // starts are counted as well.
        changed =
            notifications.observe("BrevaneAIChanged", nullptr, [this](const QVariantMap &) { ++changes; });
    }
    // Runs what is still queued for the main thread while the fixture's members exist, since
    // queued work may refer to them.
    void TearDown() override { drainMainQueue(); }

    // The key comes from the keyring off the main thread; a store is looked at once it came.
    static void loaded(const AIStore &store)
    {
        EXPECT_TRUE(waitUntil([&] { return !store.keyLoading(); })) << "the keyring never answered";
    }

    [[nodiscard]] QString path() const { return ConfigFiles::directory() + "/ai.json"; }

    // WriteOnly truncates, so the bytes replace the whole file; the folder is made first because
    // QFile does not create it. A failed ASSERT here leaves only this helper, and the test body
    // goes on.
    void writeFile(const QByteArray &bytes)
    {
        ASSERT_TRUE(QDir().mkpath(ConfigFiles::directory()));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void writeFile(const QJsonObject &object) { writeFile(QJsonDocument(object).toJson()); }

    // A missing file and an empty one look the same here, so tests for absence ask
    // QFileInfo::exists instead.
    [[nodiscard]] QByteArray fileBytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A file that is missing or holds no JSON object gives an empty object, on which contains() is
    // false.
    [[nodiscard]] QJsonObject fileObject() const { return QJsonDocument::fromJson(fileBytes()).object(); }

    TempHome home;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    // Wraps the same fake the tests inspect, so what a store saves shows in `secrets`. It has a
    // cache: an item changed directly in the fake after a read needs clearCache() to be seen.
    Keychain keychain {secrets};
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    LogCapture log;
    ObservationToken changed;
    int changes = 0;
};

TEST_F(AIStoreTest, FirstStartWithNothingStoredIsEmptyAndWritesNothing)
{
    AIStore store(notifications, keychain, alerts);
    loaded(store);
    EXPECT_FALSE(store.enabled());
    EXPECT_EQ(store.baseURL(), "");
    EXPECT_EQ(store.apiKey(), "");
    EXPECT_EQ(store.model(), "");
    // No destination at all, as opposed to an empty one: nothing has been bound yet.
    EXPECT_EQ(store.keyDestination(), std::nullopt);
    EXPECT_FALSE(store.keyWithheld());
    EXPECT_FALSE(store.keyEdited());
    EXPECT_EQ(store.config(), AIConfig {});
    EXPECT_FALSE(store.config().isConfigured());
    EXPECT_EQ(store.url(), home.path() + "/.config/Brevane/ai.json");
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_EQ(secrets->saveCount(), 0);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(log.lines().isEmpty());
}

// The rows fail at different depths: text that does not parse, valid JSON whose root is an array,
// and an object whose fields have the wrong types. All three must give the default settings
// without a log line.
TEST_F(AIStoreTest, DamagedOrOddFileReadsAsEmptySettingsAndIsLeftAlone)
{
    struct Row
    {
        const char *name;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"not JSON", "{\"enabled\": tru"},
        {"not an object", "[true, \"https://api.example.com\"]"},
        {"wrong types", R"({"enabled":"yes","baseURL":7,"model":null,"apiKey":5})"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(row.bytes);
        AIStore store(notifications, keychain, alerts);
        loaded(store);
        EXPECT_EQ(store.config(), AIConfig {});
        // Compared as bytes, so even a rewrite with the same meaning but another layout would
        // fail.
        EXPECT_EQ(fileBytes(), row.bytes);
        EXPECT_FALSE(QFileInfo::exists(path() + ".damaged"));
        EXPECT_TRUE(log.lines().isEmpty());
        // The count runs over all rows; in the last one the number 5 under apiKey is not taken for
        // a legacy key to migrate.
        EXPECT_EQ(secrets->saveCount(), 0);
    }
}

TEST_F(AIStoreTest, LegacyKeyMovesIntoTheSecretStoreBoundToItsEndpoint)
{
    writeFile(QJsonObject {{"enabled", true}, {"baseURL", "https://API.example.com/v1/"}, {"model", "gpt-x"},
        {"apiKey", "sk-old"}});
    AIStore store(notifications, keychain, alerts);
    loaded(store);
    EXPECT_EQ(secrets->item(kAccount), bound("sk-old", kDestination));
    // The whole object is compared: apiKey is gone, and no other field was changed or added.
    EXPECT_EQ(fileObject(),
        (QJsonObject {{"enabled", true}, {"baseURL", "https://API.example.com/v1/"}, {"model", "gpt-x"}}));
    EXPECT_EQ(log.count("Brevane AI: migrated API key from ai.json to the keyring"), 1);
    EXPECT_EQ(store.keyDestination(), kDestination);
    EXPECT_EQ(store.apiKey(), "sk-old");
    // Taking over a legacy key does not count as an edit of the key field.
    EXPECT_FALSE(store.keyEdited());
    EXPECT_TRUE(store.config().isConfigured());
    EXPECT_EQ(store.config().apiKey, "sk-old");

    // The next start finds the key in the secret store alone.
    log.clear();
    AIStore again(notifications, keychain, alerts);
    loaded(again);
    EXPECT_EQ(again.config().apiKey, "sk-old");
    // An empty log shows that the migration ran once and is not repeated at the second start.
    EXPECT_TRUE(log.lines().isEmpty());
}

// A legacy key leaves ai.json only once the secret store holds it: were the
// file rewritten without it after a refused save, the key would be gone for good.
TEST_F(AIStoreTest, LegacyKeyStaysInTheFileUntilTheSecretStoreTakesIt)
{
    const QJsonObject legacy {
        {"enabled", true}, {"baseURL", kEndpoint}, {"model", "m"}, {"apiKey", "sk-old"}};
    writeFile(legacy);
    // Read back from disk, because the check after the start is on bytes, layout included.
    const QByteArray before = fileBytes();
    secrets->failSavesWith(SecretStatus::locked);

    AIStore store(notifications, keychain, alerts);
    loaded(store);
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(secrets->item(kAccount), std::nullopt);
    EXPECT_FALSE(log.contains("Brevane AI: migrated API key from ai.json to the keyring"));
    // The two getters differ here: apiKey() still shows the legacy key, while config() leaves it
    // out as long as it has no destination.
    EXPECT_EQ(store.apiKey(), "sk-old");
    EXPECT_EQ(store.keyDestination(), std::nullopt);
    EXPECT_EQ(store.config().apiKey, "") << "a key not bound to the endpoint is never handed out";

    // Saving other settings while the store still refuses keeps the key in the file.
    store.setModel("m2");
    // The result is false because the key step failed, yet the file step ran: the new model and
    // the old key are both in ai.json afterwards.
    EXPECT_FALSE(store.save());
    EXPECT_EQ(fileObject().value("apiKey"), "sk-old");
    EXPECT_EQ(fileObject().value("model"), "m2");

    // Once the store takes it, the file loses it.
    secrets->failSavesWith(std::nullopt);
    // No setter was called since the failed save, so save() itself tries the pending key again.
    EXPECT_TRUE(store.save());
    EXPECT_EQ(secrets->item(kAccount), bound("sk-old", kDestination));
    EXPECT_FALSE(fileObject().contains("apiKey"));
    EXPECT_EQ(store.config().apiKey, "sk-old");
}

// "not a url" yields no destination to bind the key to, so unlike with a refusing secret store no
// save is even attempted.
TEST_F(AIStoreTest, LegacyKeyForAnUnusableEndpointIsNotStoredAndStaysInTheFile)
{
    writeFile(
        QJsonObject {{"enabled", true}, {"baseURL", "not a url"}, {"model", "m"}, {"apiKey", "sk-old"}});
    const QByteArray before = fileBytes();
    AIStore store(notifications, keychain, alerts);
    loaded(store);
    EXPECT_EQ(secrets->saveCount(), 0);
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(store.apiKey(), "sk-old");
    EXPECT_FALSE(store.config().isConfigured());
    EXPECT_EQ(changes, 0);

    // Fixing the endpoint and saving moves it.
    store.setBaseURL(kEndpoint);
    EXPECT_TRUE(store.save());
    EXPECT_EQ(secrets->item(kAccount), bound("sk-old", kDestination));
    EXPECT_FALSE(fileObject().contains("apiKey"));
}

// A failed read leaves open whether an item exists, so the legacy key is neither moved into the
// secret store nor shown.
TEST_F(AIStoreTest, UnreadableSecretStoreWithholdsTheKeyAndKeepsTheLegacyOne)
{
    writeFile(QJsonObject {{"enabled", true}, {"baseURL", kEndpoint}, {"model", "m"}, {"apiKey", "sk-old"}});
    secrets->failReadsWith(SecretStatus::locked);
    AIStore store(notifications, keychain, alerts);
    loaded(store);
    EXPECT_TRUE(store.keyWithheld());
    EXPECT_EQ(store.apiKey(), "");
    EXPECT_EQ(store.config().apiKey, "");
    EXPECT_EQ(secrets->saveCount(), 0);

    store.setEnabled(false);
    EXPECT_TRUE(store.save());
    // The field is empty but was never assigned, so save() does not read it as a wish to delete.
    // ClearingTheKeyRemovesTheStoredItem covers the assigned case.
    EXPECT_EQ(secrets->removeCount(), 0) << "a withheld key survives an empty field";
    // The legacy key is carried through the rewrite although apiKey() gives an empty text.
    EXPECT_EQ(fileObject(),
        (QJsonObject {{"enabled", false}, {"baseURL", kEndpoint}, {"model", "m"}, {"apiKey", "sk-old"}}));
}

// Each row is a separate start. The first four spell the same destination differently and get the
// key; another host or another path withholds it; a plain key is bound on the spot.
TEST_F(AIStoreTest, StoredKeyIsUsedOnlyForItsOwnEndpoint)
{
    struct Row
    {
        const char *name;
        QString baseURL;
        QString stored;
        QString apiKey; // in config()
        // True when a key exists but belongs to another destination. A malformed or empty item
        // also gives an empty apiKey, but counts as no key, so this stays false.
        bool withheld;
        // Empty means that nothing may be logged at all.
        QString logLine;
    };
    const Row rows[] = {
        {"bound to this endpoint", kEndpoint, bound("sk-1", kDestination), "sk-1", false, {}},
        {"trailing slash", kEndpoint + "/", bound("sk-1", kDestination), "sk-1", false, {}},
        {"host letter case", "https://Api.Example.COM/v1", bound("sk-1", kDestination), "sk-1", false, {}},
        {"explicit default port", "https://api.example.com:443/v1", bound("sk-1", kDestination), "sk-1",
            false, {}},
        {"endpoint changed by hand", kOtherEndpoint, bound("sk-1", kDestination), "", true,
            "Brevane AI: ai.json names a different endpoint than the API key was saved for; the key stays "
            "unused "
            "until it is entered again"},
        {"other path", "https://api.example.com/v2", bound("sk-1", kDestination), "", true,
            "Brevane AI: ai.json names a different endpoint than the API key was saved for; the key stays "
            "unused "
            "until it is entered again"},
        {"plain key from before binding", kEndpoint, "sk-plain", "sk-plain", false,
            "Brevane AI: bound the saved API key to its endpoint"},
        {"marked bound but malformed", kEndpoint, R"({"brevaneBound":1,"secret":"sk-1"})", "", false, {}},
        {"empty item", kEndpoint, "", "", false, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        writeFile(QJsonObject {{"enabled", true}, {"baseURL", row.baseURL}, {"model", "m"}});
        // This goes around the keychain, so its cache has to be dropped next; otherwise the row
        // could be judged by the item of the row before.
        secrets->setItem(kAccount, row.stored);
        keychain.clearCache(); // a new run
        AIStore store(notifications, keychain, alerts);
        loaded(store);
        EXPECT_EQ(store.config().apiKey, row.apiKey);
        EXPECT_EQ(store.keyWithheld(), row.withheld);
        EXPECT_EQ(log.lines(), row.logLine.isEmpty() ? QStringList() : QStringList {row.logLine});
    }
}

// Two keys compete: the unbound item wins and is bound to the file's endpoint, and sk-file leaves
// ai.json without being stored.
TEST_F(AIStoreTest, PlainStoredKeyIsReboundAndWinsOverALegacyOne)
{
    writeFile(QJsonObject {{"enabled", true}, {"baseURL", kEndpoint}, {"model", "m"}, {"apiKey", "sk-file"}});
    secrets->setItem(kAccount, "sk-plain");
    AIStore store(notifications, keychain, alerts);
    loaded(store);
    EXPECT_EQ(secrets->item(kAccount), bound("sk-plain", kDestination));
    EXPECT_EQ(store.keyDestination(), kDestination);
    EXPECT_EQ(store.config().apiKey, "sk-plain");
    EXPECT_FALSE(fileObject().contains("apiKey"));
    // Binding the item and rewriting the file at one start are announced together, once.
    EXPECT_EQ(changes, 1);
}

TEST_F(AIStoreTest, ChangingOnlyTheEndpointWithholdsTheKeyUntilItIsTypedAgain)
{
    writeFile(QJsonObject {{"enabled", true}, {"baseURL", kEndpoint}, {"model", "m"}});
    secrets->setItem(kAccount, bound("sk-1", kDestination));
    AIStore store(notifications, keychain, alerts);
    loaded(store);
    ASSERT_EQ(store.config().apiKey, "sk-1");

    store.setBaseURL(kOtherEndpoint);
    EXPECT_EQ(store.config().apiKey, "") << "never sent to the new endpoint, saved or not";
    // Leaving the key unmoved is no failure, so save() succeeds. The item keeps its binding to the
    // old destination, and the field is emptied so the old key does not pass for one entered for
    // the new endpoint.
    EXPECT_TRUE(store.save());
    EXPECT_EQ(store.apiKey(), "");
    EXPECT_FALSE(store.keyEdited());
    EXPECT_TRUE(store.keyWithheld());
    EXPECT_EQ(store.keyDestination(), kDestination);
    EXPECT_EQ(secrets->item(kAccount), bound("sk-1", kDestination));
    EXPECT_TRUE(log.contains("Brevane AI: endpoint changed without re-entering the key; not moving it"));
    EXPECT_EQ(store.config().apiKey, "");

    // Saving again with the field still empty keeps the withheld key.
    EXPECT_TRUE(store.save());
    EXPECT_EQ(secrets->item(kAccount), bound("sk-1", kDestination));

    // Assigning the key is what ties it to the current endpoint; the next save replaces sk-1 under
    // the same account and ends the withholding.
    store.setApiKey("sk-2");
    EXPECT_TRUE(store.keyEdited());
    EXPECT_TRUE(store.save());
    EXPECT_EQ(secrets->item(kAccount), bound("sk-2", kOtherDestination));
    EXPECT_FALSE(store.keyWithheld());
    EXPECT_EQ(store.keyDestination(), kOtherDestination);
    EXPECT_EQ(store.config().apiKey, "sk-2");
}

// Spaces and tabs around all three texts are dropped on saving: "\tsk-typed " goes into the item
// as sk-typed, and the endpoint is trimmed before it is bound.
TEST_F(AIStoreTest, SaveWritesTrimmedSettingsNeverTheKeyAndAnnouncesIt)
{
    AIStore store(notifications, keychain, alerts);
    loaded(store);
    store.setEnabled(true);
    store.setBaseURL(" \thttps://api.example.com/v1\t ");
    store.setModel("  gpt-x ");
    store.setApiKey("\tsk-typed ");
    EXPECT_TRUE(store.save());
    EXPECT_EQ(fileObject(),
        (QJsonObject {{"enabled", true}, {"baseURL", "https://api.example.com/v1"}, {"model", "gpt-x"}}));
    // Searches the raw bytes, so the key would be found under whatever field name it was written.
    EXPECT_FALSE(fileBytes().contains("sk-typed"));
    EXPECT_EQ(secrets->item(kAccount), bound("sk-typed", kDestination));
    // The file and the item are both written, but one save makes one announcement.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(store.keyEdited());
}

// The blocks run in order on one fixture: the ai.json written by the earlier ones is what the last
// one removes.
TEST_F(AIStoreTest, SaveReportsEachFailureAndStillWritesWhatItCan)
{
    {
        SCOPED_TRACE("no usable base URL for a typed key");
        AIStore store(notifications, keychain, alerts);
        loaded(store);
        // A scheme without a host gives no destination, so the key cannot be bound; the text is
        // still written to ai.json as entered.
        store.setBaseURL("http://");
        store.setApiKey("sk-1");
        EXPECT_FALSE(store.save());
        EXPECT_TRUE(log.contains("Brevane AI: no usable base URL, so the API key was not saved"));
        EXPECT_EQ(secrets->saveCount(), 0);
        EXPECT_EQ(fileObject().value("baseURL"), "http://");
    }
    {
        SCOPED_TRACE("the secret store refuses");
        secrets->failSavesWith(SecretStatus::denied);
        AIStore store(notifications, keychain, alerts);
        loaded(store);
        store.setBaseURL(kEndpoint);
        store.setApiKey("sk-1");
        EXPECT_FALSE(store.save());
        EXPECT_EQ(store.keyDestination(), std::nullopt);
        EXPECT_EQ(fileObject().value("baseURL"), kEndpoint);
        // The fake is shared with the next block, which expects its key to be stored.
        secrets->failSavesWith(std::nullopt);
    }
    {
        SCOPED_TRACE("the file cannot be written");
        ASSERT_TRUE(QFile::remove(path()));
        // A folder cannot be opened for writing as a file, so the file step fails whatever rights
        // the test runs with.
        ASSERT_TRUE(QDir().mkpath(path())); // a folder in the file's place
        AIStore store(notifications, keychain, alerts);
        loaded(store);
        store.setBaseURL(kEndpoint);
        store.setApiKey("sk-1");
        // Earlier blocks share the counter, so only the difference is checked: a save whose file
        // step failed is still announced once.
        const int before = changes;
        EXPECT_FALSE(store.save());
        EXPECT_EQ(secrets->item(kAccount), bound("sk-1", kDestination)) << "the key step is independent";
        EXPECT_EQ(changes, before + 1);
    }
}

TEST_F(AIStoreTest, ClearingTheKeyRemovesTheStoredItem)
{
    writeFile(QJsonObject {{"enabled", true}, {"baseURL", kEndpoint}, {"model", "m"}});
    secrets->setItem(kAccount, bound("sk-1", kDestination));
    AIStore store(notifications, keychain, alerts);
    loaded(store);
    // One blank is trimmed to an empty key, and the assignment marks an edit, so save() removes
    // the item instead of storing a space.
    store.setApiKey(" ");
    EXPECT_TRUE(store.save());
    EXPECT_EQ(secrets->item(kAccount), std::nullopt);
    EXPECT_EQ(store.keyDestination(), std::nullopt);
    EXPECT_FALSE(store.config().isConfigured());
}

TEST_F(AIStoreTest, PropertiesAnnounceOnlyRealChangesAndTheKeyFieldMarksEdits)
{
    AIStore store(notifications, keychain, alerts);
    loaded(store);
    int baseChanges = 0;
    int keyChanges = 0;
    QObject::connect(&store, &AIStore::baseURLChanged, [&] { ++baseChanges; });
    QObject::connect(&store, &AIStore::apiKeyChanged, [&] { ++keyChanges; });
    store.setBaseURL(kEndpoint);
    store.setBaseURL(kEndpoint);
    EXPECT_EQ(baseChanges, 1);
    EXPECT_FALSE(store.keyEdited());
    // The field is empty already, so there is no signal, yet the edit flag is set: it follows the
    // assignment, not a difference in value.
    store.setApiKey("");
    EXPECT_EQ(keyChanges, 0);
    EXPECT_TRUE(store.keyEdited()) << "every assignment from outside counts as an edit";
}

// Host and rejection are separate answers: plain http to api.example.com has a host and is still
// rejected, while plain http to localhost is accepted. Blank text has no host but is not rejected,
// as nothing was entered.
TEST_F(AIStoreTest, EndpointHostAndRejection)
{
    struct Row
    {
        QString baseURL;
        std::optional<QString> host;
        bool rejected;
    };
    // The doubled backslash is one character in the text. Placed before the @, it leaves unclear
    // which of the two names is the host, so none is given and the endpoint is rejected.
    const Row rows[] = {
        {"", std::nullopt, false},
        {"   ", std::nullopt, false},
        {" https://API.example.com/v1 ", "api.example.com", false},
        {"http://localhost:11434/v1", "localhost", false},
        {"http://api.example.com/v1", "api.example.com", true},
        {"https://a.example\\@b.example", std::nullopt, true},
        {"api.example.com", std::nullopt, true},
        {"ftp://files.example.com", "files.example.com", true},
    };
    AIStore store(notifications, keychain, alerts);
    loaded(store);
    // One store serves all rows without a save, since both answers follow the current text of the
    // field.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.baseURL.toStdString());
        store.setBaseURL(row.baseURL);
        EXPECT_EQ(store.endpointHost(), row.host);
        EXPECT_EQ(store.endpointRejected(), row.rejected);
    }
}

} // namespace
} // namespace brevane
