/*
 * Checks that a mailbox store keeps account settings in email.json and passwords in the keyring,
 * each secret encoded together with the server it belongs to. A test first writes the file and
 * seeds the keyring, because the store starts reading both as soon as it is built. It then waits
 * for loading to end, edits the store in memory, saves, and compares the file, the keyring items,
 * the alerts and the count of change notifications. Loads and saves finish asynchronously, so
 * results are read after pumping the main queue. The last test swaps the fake keyring for the real
 * one.
 */
#include "app/base/config_files.h"
#include "app/base/keychain.h"
#include "app/mail/email_store.h"
#include "core/cards/bound_secret.h"
#include "platform/notifications/notification_center.h"
#include "platform/secrets/secret_store_libsecret.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/recording_alerts.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using Lookup = EmailCredentialLookup;

QString boundTo(const QString &secret, const QString &destination)
{
    return BoundSecret {secret, destination}.encoded();
}

// The port is fixed at 993, which is why every destination expected for these mailboxes ends in
// :993.
EmailAccount customMailbox(const QString &id, const QString &address, const QString &host)
{
    return {id, address, EmailProvider::custom, false, host, 993};
}

// A temporary home with email.json in its configuration folder, a keychain over the given store,
// and a count of "BrevaneEmailChanged".
class EmailStoreTest : public ::testing::Test
{
protected:
    // Declared first, so the temporary home is in place before the other members are built and is
    // removed after they are destroyed.
    TempHome home;
    NotificationCenter notifications;
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    LogCapture log;
    int changes = 0;
    // The callback captures this and counts into changes. Keep this member below notifications and
    // changes: both then exist when the observer registers, and the token is destroyed before
    // them.
    ObservationToken changed = notifications.observe(
        QString::fromLatin1(kEmailChangedNotification), nullptr, [this](const QVariantMap &) { ++changes; });
    // The test keeps its own handle on the store behind the keychain, to plant items, read them
    // back and make reads or saves fail. Items planted this way bypass the keychain's cache, so
    // tests that plant them between loads call clearCache() too.
    std::shared_ptr<FakeSecretStore> fake = std::make_shared<FakeSecretStore>();
    std::unique_ptr<Keychain> keychain = std::make_unique<Keychain>(fake);

    // Runs while the fixture's members still exist, so work left in the queue finishes before the
    // alerts, notifications and keychain go away.
    void TearDown() override { drainMainQueue(); }

    [[nodiscard]] static QString path() { return ConfigFiles::directory() + QStringLiteral("/email.json"); }

    // A failed ASSERT here only leaves this helper; the calling test carries on. The file is
    // flushed and closed when the function returns, so a store built next reads all the bytes.
    static void writeFile(const QByteArray &bytes)
    {
        ASSERT_TRUE(QDir().mkpath(ConfigFiles::directory()));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static void writeAccounts(const QList<EmailAccount> &accounts)
    {
        writeFile(QJsonDocument(EmailAccountStore::encode(accounts, {})).toJson());
    }
    // A missing file or broken JSON gives an empty object, so the absence of a key alone does not
    // prove that the file was rewritten; pair it with a check of something that must be present.
    [[nodiscard]] static QJsonObject fileObject()
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    }

    // A store that has heard from the keyring about every mailbox.
    [[nodiscard]] std::unique_ptr<EmailStore> loadedStore()
    {
        auto store = std::make_unique<EmailStore>(notifications, *keychain, alerts);
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning
        // void. The drain that follows runs whatever the load left queued, so tests start from a
        // settled store.
        EXPECT_TRUE(waitUntil([&] { return !store->loading(); })) << "the keyring never answered";
        drainMainQueue();
        return store;
    }

    // save() and its answer.
    [[nodiscard]] static bool saved(EmailStore &store)
    {
        // Empty means no answer yet, false means the save answered that it failed; the wait
        // depends on that difference. A save that times out records a test failure and counts as
        // false.
        std::optional<bool> result;
        store.save([&](bool ok) { result = ok; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); })) << "the save never finished";
        drainMainQueue();
        return result.value_or(false);
    }
};

TEST_F(EmailStoreTest, PasswordsAreStoredBoundToTheirServerWithoutTheSpacesOfGroups)
{
    const EmailAccount gmail {QStringLiteral("g"), QStringLiteral("g@y.test"), EmailProvider::gmail};
    // The capitals in the host are deliberate: the expected destination further down is
    // imap.y.test, so the binding must use the lower-case form.
    const EmailAccount custom =
        customMailbox(QStringLiteral("c"), QStringLiteral("c@y.test"), QStringLiteral("Imap.Y.test"));
    const EmailAccount cleared {QStringLiteral("f"), QStringLiteral("f@y.test"), EmailProvider::fastmail};
    writeAccounts({gmail, custom, cleared});
    // Planted before the store is built, since the password is read during the load. It is bound
    // to the provider's own server, otherwise the load would not hand it out.
    fake->setItem(QStringLiteral("email-password-f"),
        boundTo(QStringLiteral("old"), QStringLiteral("imaps://imap.fastmail.com:993")));
    std::unique_ptr<EmailStore> store = loadedStore();
    EXPECT_EQ(store->passwords().value(QStringLiteral("f")), QStringLiteral("old"));

    // The three inputs take different paths. Gmail's groups are joined, giving abcdefghijklmnop;
    // the custom server's password keeps its outer and inner spaces; the Fastmail one has nothing
    // left once its spaces are gone, which deletes the stored item.
    store->setPassword(QStringLiteral("g"), QStringLiteral("abcd efgh ijkl mnop"));
    store->setPassword(QStringLiteral("c"), QStringLiteral(" zebra crossing "));
    store->setPassword(QStringLiteral("f"), QStringLiteral("    "));
    EXPECT_TRUE(saved(*store));
    // One notification for the whole save, however many passwords changed; loading and the three
    // setPassword() calls add none.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(fake->item(QStringLiteral("email-password-g")),
        boundTo(QStringLiteral("abcdefghijklmnop"), QStringLiteral("imaps://imap.gmail.com:993")));
    EXPECT_EQ(fake->item(QStringLiteral("email-password-c")),
        boundTo(QStringLiteral(" zebra crossing "), QStringLiteral("imaps://imap.y.test:993")))
        << "a custom server's password keeps its spaces";
    EXPECT_EQ(fake->item(QStringLiteral("email-password-f")), std::nullopt) << "only spaces: the item goes";
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("zebra")) << "no password in email.json";
}

TEST_F(EmailStoreTest, LoadAnswersPerMailbox)
{
    struct Case
    {
        const char *name;
        EmailAccount account;
        std::optional<QString> item; // in the keyring before the load
        std::optional<SecretStatus> readFailure;
        std::optional<QString> password; // after the load
        std::optional<Lookup> problem;
        std::optional<QString> itemAfter;
    };
    // The destination derived from the mailbox below. Items bound to it are accepted, and a plain
    // item is rewritten with it.
    const QString one = QStringLiteral("imaps://imap.one.test:993");
    const EmailAccount mailbox =
        customMailbox(QStringLiteral("m"), QStringLiteral("m@y.test"), QStringLiteral("imap.one.test"));
    // Only the plain password changes in the keyring: "plain" is accepted and then stored bound to
    // the mailbox's server. An item for another server, a locked one and one without a server stay
    // as they were. In the last case the host " \t" counts as blank, so there is no destination to
    // bind to and even a plain password is withheld.
    const Case cases[] = {
        {"bound to this server", mailbox, boundTo(QStringLiteral("pw"), one), {}, QStringLiteral("pw"), {},
            boundTo(QStringLiteral("pw"), one)},
        {"bound to another server", mailbox,
            boundTo(QStringLiteral("pw"), QStringLiteral("imaps://imap.two.test:993")), {}, std::nullopt,
            Lookup {Lookup::Kind::serverChanged},
            boundTo(QStringLiteral("pw"), QStringLiteral("imaps://imap.two.test:993"))},
        {"plain password of an older version", mailbox, QStringLiteral("plain"), {}, QStringLiteral("plain"),
            {}, boundTo(QStringLiteral("plain"), one)},
        {"nothing stored", mailbox, std::nullopt, {}, std::nullopt, {}, std::nullopt},
        {"keyring locked", mailbox, boundTo(QStringLiteral("pw"), one), SecretStatus::locked, std::nullopt,
            Lookup {Lookup::Kind::keychainDenied, {}, SecretStatus::locked},
            boundTo(QStringLiteral("pw"), one)},
        {"no server", customMailbox(QStringLiteral("m"), {}, QStringLiteral(" \t")), QStringLiteral("pw"), {},
            std::nullopt, Lookup {Lookup::Kind::noServer}, QStringLiteral("pw")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the id "m" and therefore the same keyring item, so each pass overwrites
        // the item, the read failure and the file, and empties the cache before building its
        // store. Otherwise an earlier case's password could answer for this one.
        fake->setItem(c.account.keychainAccount(), c.item);
        fake->failReadsWith(c.readFailure);
        keychain->clearCache();
        writeAccounts({c.account});
        std::unique_ptr<EmailStore> store = loadedStore();
        // contains() is asked first because value() returns an empty string for a missing key,
        // which would make "no password" look like an empty one.
        EXPECT_EQ(store->passwords().contains(QStringLiteral("m"))
                ? std::optional(store->passwords().value(QStringLiteral("m")))
                : std::nullopt,
            c.password);
        EXPECT_EQ(store->passwordProblems().contains(QStringLiteral("m"))
                ? std::optional(store->passwordProblems().value(QStringLiteral("m")))
                : std::nullopt,
            c.problem);
        // A plain password is bound by a write that finishes after the load.
        EXPECT_TRUE(waitUntil([&] { return fake->item(c.account.keychainAccount()) == c.itemAfter; }))
            << fake->item(c.account.keychainAccount()).value_or(QStringLiteral("(none)")).toStdString();

        // The watcher's own read gives the same answer.
        keychain->clearCache();
        // The injected read failure is still active, so the locked case has to fail here as well.
        // For the plain case the item has been bound by now, so this read takes the bound path and
        // must still yield "plain".
        const Lookup lookup = EmailCredential::lookup(*keychain, c.account);
        // A problem takes precedence, then a password; with neither, as for "nothing stored", the
        // expected answer is none.
        const Lookup expected = c.problem ? *c.problem
            : c.password                  ? Lookup {Lookup::Kind::password, *c.password}
                                          : Lookup {Lookup::Kind::none};
        EXPECT_EQ(lookup, expected);
        fake->failReadsWith(std::nullopt);
    }
}

TEST_F(EmailStoreTest, LegacyPasswordMovesIntoTheKeyringAndOutOfTheFile)
{
    for (const bool keyringHasOne : {false, true}) {
        SCOPED_TRACE(keyringHasOne ? "keyring value wins" : "migrated");
        fake->setItem(QStringLiteral("gmail-app-password"),
            keyringHasOne ? std::optional(QStringLiteral("fromkeyring")) : std::nullopt);
        keychain->clearCache();
        // The older layout: one mailbox with its fields at the top level and no accounts array.
        // The rewritten file must hold the same mailbox as the single entry of that array.
        writeFile(
            R"({"address":"old@y.test","provider":"gmail","auth":"password","appPassword":"abcd efgh"})");
        std::unique_ptr<EmailStore> store = loadedStore();
        ASSERT_TRUE(waitUntil([&] { return !fileObject().contains(QStringLiteral("appPassword")); }));
        drainMainQueue();
        const QString expected = keyringHasOne ? QStringLiteral("fromkeyring") : QStringLiteral("abcdefgh");
        // After a migration the store still shows the password as the file had it, "abcd efgh",
        // while the keyring receives "abcdefgh". A value already in the keyring is shown
        // unchanged, and is bound to Gmail's server too.
        EXPECT_EQ(store->passwords().value(EmailAccount::legacyID),
            keyringHasOne ? expected : QStringLiteral("abcd efgh"));
        EXPECT_EQ(fake->item(QStringLiteral("gmail-app-password")),
            boundTo(expected, QStringLiteral("imaps://imap.gmail.com:993")));
        EXPECT_EQ(fileObject().value(QStringLiteral("accounts")).toArray().size(), 1);
        // Checked in the migrating pass only. The log capture spans both passes and that pass runs
        // first, so its line would still be there in the second.
        if (!keyringHasOne) {
            EXPECT_TRUE(log.contains(
                QStringLiteral("Brevane email: migrated app password from email.json to the keyring")));
        }
    }
}

TEST_F(EmailStoreTest, PasswordsThatCannotBeKeptRaiseOneAlert)
{
    struct Case
    {
        const char *name;
        QList<EmailAccount> accounts;
        std::optional<SecretStatus> saveFailure;
        QString informative;
    };
    // Two mailboxes without a server still produce a single alert that lists both; the second has
    // no address, so it appears as "this account". The refused case leaves the provider at its
    // default, which has a server, so the save gets as far as the keyring.
    const Case cases[] = {
        {"no server",
            {customMailbox(QStringLiteral("a"), QStringLiteral("a@y.test"), {}),
                customMailbox(QStringLiteral("b"), {}, QStringLiteral("  "))},
            {},
            QStringLiteral("Enter the IMAP server for a@y.test, this account first. Brevane keeps a password "
                           "only together "
                           "with the server it is for.")},
        {"refused", {{QStringLiteral("a"), QStringLiteral("a@y.test")}}, SecretStatus::denied,
            QStringLiteral("The keyring refused to store the password for a@y.test. Email VIPs will work "
                           "until you quit, "
                           "then stop. Try saving again, or check Passwords and Keys.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        alerts->clear();
        writeAccounts(c.accounts);
        std::unique_ptr<EmailStore> store = loadedStore();
        // Set after the load, so that only the coming save meets the failure.
        fake->failSavesWith(c.saveFailure);
        for (const EmailAccount &account : c.accounts)
            store->setPassword(account.id, QStringLiteral("secret"));
        const int before = changes;
        EXPECT_FALSE(saved(*store));
        EXPECT_EQ(changes, before + 1) << "posted whatever happened";
        ASSERT_EQ(alerts->alerts().size(), 1);
        EXPECT_EQ(alerts->alerts().first(),
            (RecordingAlerts::Alert {
                QStringLiteral("Brevane couldn't save your mailbox password"), c.informative}));
        fake->failSavesWith(std::nullopt);
    }
}

// The shell reloads the store after each save so the editors show what was written; after a save
// that failed, what the user typed stays on screen instead of the file's older content.
TEST_F(EmailStoreTest, TheReloadAfterAFailedSaveKeepsTheEdits)
{
    writeAccounts({{QStringLiteral("a"), QStringLiteral("old@y.test")}});
    std::unique_ptr<EmailStore> store = loadedStore();
    EmailAccount edited = store->accounts().first();
    edited.address = QStringLiteral("new@y.test");
    store->setAccount(edited);
    store->setPassword(QStringLiteral("a"), QStringLiteral("typed"));
    store->setVIPRows({{QUuid::createUuid(), QStringLiteral("boss@y.test")}});

    // The file cannot be written (a folder stands in its way), then a password is refused.
    const QString file = path();
    // A folder at the file's path blocks the write even for root, whom file permissions would not
    // stop.
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".moved")));
    ASSERT_TRUE(QDir().mkpath(file));
    EXPECT_FALSE(saved(*store));
    EXPECT_TRUE(store->lastSaveFailed());
    store->reloadAfterSave();
    // Checked without waiting: after a failed save the reload must not even begin a load, since a
    // load would replace the edits.
    EXPECT_FALSE(store->loading());
    EXPECT_EQ(store->accounts().first().address, QStringLiteral("new@y.test"));
    EXPECT_EQ(store->passwords().value(QStringLiteral("a")), QStringLiteral("typed"));
    EXPECT_EQ(store->vipAddresses(), QStringList {QStringLiteral("boss@y.test")});
    // The folder has to go first, because QFile::rename() does not overwrite an existing target.
    ASSERT_TRUE(QDir(file).removeRecursively());
    ASSERT_TRUE(QFile::rename(file + QStringLiteral(".moved"), file));

    // This time the file is writable and only the keyring refuses; that also counts as a failed
    // save, so the typed password must survive the reload.
    fake->failSavesWith(SecretStatus::locked);
    EXPECT_FALSE(saved(*store));
    store->reloadAfterSave();
    EXPECT_EQ(store->passwords().value(QStringLiteral("a")), QStringLiteral("typed"));
    fake->failSavesWith(std::nullopt);

    // A save that works is followed by the reload, which shows the file's content.
    ASSERT_TRUE(saved(*store));
    EXPECT_FALSE(store->lastSaveFailed());
    // Address and password are the same before and after a good reload, so they cannot show that
    // it happened. Row ids are created anew on reading, so a different id does.
    const QUuid rowID = store->vipRows().first().id;
    store->reloadAfterSave();
    EXPECT_TRUE(waitUntil([&] { return !store->loading(); }));
    drainMainQueue();
    EXPECT_EQ(store->accounts().first().address, QStringLiteral("new@y.test"));
    EXPECT_EQ(store->passwords().value(QStringLiteral("a")), QStringLiteral("typed"));
    ASSERT_EQ(store->vipRows().size(), 1);
    EXPECT_NE(store->vipRows().first().id, rowID) << "the rows were read again";
}

TEST_F(EmailStoreTest, EditingMailboxes)
{
    // Unparseable content must not be lost: it is kept under the .damaged name, and the store
    // starts with no mailboxes.
    writeFile("{ not json");
    std::unique_ptr<EmailStore> store = loadedStore();
    EXPECT_TRUE(QFile::exists(path() + QStringLiteral(".damaged")));
    EXPECT_TRUE(store->accounts().isEmpty());
    EXPECT_TRUE(saved(*store)) << "nothing to store, a writable folder";

    const EmailAccount added = store->addAccount();
    EXPECT_EQ(added.provider, EmailProvider::gmail);
    EXPECT_FALSE(QUuid::fromString(added.id).isNull());
    EXPECT_TRUE(store->setUsesOAuth(true, added.id));
    EXPECT_EQ(store->googleSignInAccountID(), added.id);
    // Planted straight into the fake so that removing the mailbox has an item to delete. The
    // deletion finishes later, hence the wait. Afterwards the id is unknown and setUsesOAuth()
    // answers false.
    fake->setItem(added.keychainAccount(), QStringLiteral("x"));
    store->removeAccount(added.id);
    EXPECT_TRUE(waitUntil([&] { return !fake->item(added.keychainAccount()); }));
    EXPECT_FALSE(store->setUsesOAuth(false, added.id));
    EXPECT_TRUE(store->accounts().isEmpty());
}

// The real Secret Service of the test harness: a typed password round-trips, and a host changed
// without typing the password again leaves the secret where it was.
TEST_F(EmailStoreTest, BoundPasswordRoundTripsThroughTheKeyringAndStaysWithItsServer)
{
    if (qEnvironmentVariable("BREVANE_KEYRING_UP") != QStringLiteral("1"))
        GTEST_SKIP() << "needs the private Secret Service of tests/harness/with_services.sh";
    // Must come before the first loadedStore(), which hands the current keychain to the store.
    keychain = std::make_unique<Keychain>(
        std::make_shared<LibsecretSecretStore>(QString::fromLatin1(Keychain::kService)));
    // A fresh id for each run keeps the item apart from anything already in the keyring.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString item = QStringLiteral("email-password-") + id;
    // Reads through a separate process, so it sees what the Secret Service really holds and not
    // the keychain's cache. A missing item gives an empty string.
    const auto lookUp = [&] {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
            {QStringLiteral("lookup"), QStringLiteral("service"), QString::fromLatin1(Keychain::kService),
                QStringLiteral("account"), item});
        tool.waitForFinished(30000);
        return QString::fromUtf8(tool.readAllStandardOutput());
    };

    EmailAccount mailbox = customMailbox(id, QStringLiteral("m@y.test"), QStringLiteral("imap.one.test"));
    writeAccounts({mailbox});
    {
        std::unique_ptr<EmailStore> store = loadedStore();
        store->setPassword(id, QStringLiteral("s3cret pass"));
        ASSERT_TRUE(saved(*store));
    }
    const QString bound = boundTo(QStringLiteral("s3cret pass"), QStringLiteral("imaps://imap.one.test:993"));
    EXPECT_EQ(lookUp(), bound);
    keychain->clearCache();
    {
        std::unique_ptr<EmailStore> store = loadedStore();
        EXPECT_EQ(store->passwords().value(id), QStringLiteral("s3cret pass"));
        // Only the host changes, with no setPassword(). The save still succeeds, but the secret
        // stays bound to imap.one.test while the mailbox now names imap.two.test.
        mailbox.customHost = QStringLiteral("imap.two.test");
        store->setAccount(mailbox);
        EXPECT_TRUE(saved(*store));
        EXPECT_TRUE(log.contains(
            QStringLiteral("Brevane email: server changed without re-entering the password; not moving it")));
    }
    EXPECT_EQ(lookUp(), bound) << "the secret stays with the server it was typed for";
    keychain->clearCache();
    {
        std::unique_ptr<EmailStore> store = loadedStore();
        // The stored binding names imap.one.test and the file imap.two.test, so the load withholds
        // the password and reports the change. Typing it again binds it to the new server and
        // replaces the item.
        EXPECT_FALSE(store->passwords().contains(id));
        EXPECT_EQ(store->passwordProblems().value(id), Lookup {Lookup::Kind::serverChanged});
        store->setPassword(id, QStringLiteral("typed again"));
        ASSERT_TRUE(saved(*store));
    }
    EXPECT_EQ(lookUp(), boundTo(QStringLiteral("typed again"), QStringLiteral("imaps://imap.two.test:993")));
    QProcess::execute(QStringLiteral("secret-tool"),
        {QStringLiteral("clear"), QStringLiteral("service"), QString::fromLatin1(Keychain::kService),
            QStringLiteral("account"), item});
}

} // namespace
} // namespace brevane
