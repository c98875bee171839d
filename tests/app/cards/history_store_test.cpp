/*
 * Checks the history of shown cards: kept newest first in memory, published to views, and saved as
 * one file sealed with AES-GCM under a key held in the keyring. The fixture replaces the home
 * folder, the secret store and the clock, so launch() acts as a new run over the same file and
 * key, and advance() makes delayed saves fall due. The key arrives asynchronously, so a test lets
 * the keyring answer before it judges entries or file, unless the delay itself is under test. The
 * later tests make the disk, the links, the key or the keyring fail and check what is kept, what
 * is logged and what stays untouched on disk.
 */
#include "app/base/keychain.h"
#include "app/cards/history_store.h"
#include "core/cards/activity_item.h"
#include "core/cards/sealed_box.h"
#include "platform/paths/paths.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/scoped_environment.h"
#include "tests/fakes/small_tmpfs.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSemaphore>

#include <atomic>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// The same line is expected whether the key cannot be read or cannot be stored.
const QString kNoKeyLine =
    QStringLiteral("Brevane history: no Keychain key, so history stays in memory this run");

ActivityItem card(const QString &title, std::optional<QString> message = std::nullopt)
{
    return ActivityItem {
        .title = title, .message = std::move(message), .symbol = QStringLiteral("bell"), .duration = 5};
}

QStringList titlesOf(const QList<HistoryEntry> &entries)
{
    QStringList titles;
    for (const HistoryEntry &entry : entries)
        titles.append(entry.title);
    return titles;
}

class HistoryStoreTest : public ::testing::Test
{
protected:
    // Makes the folder so that a test can write a file before the first launch; the temporary home
    // is already in place, being a member of the fixture.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(Paths::applicationSupport())); }
    // Runs answers still queued for this thread while the keychain and the scheduler exist; both
    // are destroyed with the fixture, after this.
    void TearDown() override { drainMainQueue(); }

    // A new run (the keychain's cache of texts read goes with the old process),
    // once the keyring has answered for the key.
    std::unique_ptr<HistoryStore> launch()
    {
        keychain.clearCache();
        auto store = std::make_unique<HistoryStore>(scheduler, keychain);
        // Set before settle(), which asks this store whether its key is still pending.
        current = store.get();
        settle();
        return store;
    }

    // Lets the keyring answer what the latest store asked of it.
    void settle()
    {
        // A timeout is reported without ending the test, so the checks after it still run and show
        // what state the store was left in.
        EXPECT_TRUE(waitUntil([&] { return !current->keyPending(); })) << "the keyring never answered";
    }

    // The clock moves on, and the keyring answers what the saves that fell due asked of it.
    void advance(double seconds)
    {
        // The clock goes first, since a save that falls due may be what asks for the key. Tests
        // that hold the keyring back call scheduler.advance() directly, as settle() would then
        // wait for an answer that cannot come.
        scheduler.advance(seconds);
        settle();
    }

    [[nodiscard]] QString path() const
    {
        return Paths::applicationSupport() + QStringLiteral("/history.json");
    }

    [[nodiscard]] QByteArray fileBytes() const
    {
        QFile file(path());
        // A missing file reads as no bytes, the same as an empty one, so tests that care about the
        // difference ask QFileInfo::exists().
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeFile(const QByteArray &bytes) const
    {
        // Writes the bytes as they are, unsealed. The file is flushed and closed when it goes out
        // of scope, before a store can read it.
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    [[nodiscard]] std::optional<QString> storedKeyText() const
    {
        // Asks the secret store itself and not the Keychain, whose cache could hide what was
        // really stored or deleted.
        return secrets->item(HistoryStore::kKeyAccount);
    }

    [[nodiscard]] QByteArray storedKey() const
    {
        // With no key stored this is an empty array, so opening the file with it is expected to
        // fail.
        return QByteArray::fromBase64(storedKeyText().value_or(QString()).toLatin1());
    }

    // The file's plain content, opened with the key in the Keychain.
    [[nodiscard]] std::optional<QByteArray> openedFile() const
    {
        return SealedBox::open(fileBytes(), storedKey());
    }

    [[nodiscard]] QStringList titlesInFile() const
    {
        const auto plain = openedFile();
        const auto entries = plain ? decodeHistory(*plain) : std::nullopt;
        // The marker keeps a file that cannot be opened or decoded apart from a history that is
        // saved and empty.
        return entries ? titlesOf(*entries) : QStringList {QStringLiteral("<file does not open>")};
    }

    TempHome home;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    Keychain keychain {secrets};
    ManualScheduler scheduler;
    // Not owned. It follows the latest launch, so that store has to live as long as settle() or
    // advance() is used; a test that builds its own store sets this by hand.
    HistoryStore *current = nullptr;
    LogCapture log;
};

TEST_F(HistoryStoreTest, KeepsTheNewest200WithTextsCut)
{
    auto store = launch();
    int changes = 0;
    QObject::connect(store.get(), &HistoryStore::entriesChanged, [&] { ++changes; });

    store->record(card(QString(130, u'x'), QStringLiteral("hello")), true);
    ASSERT_EQ(store->entries().size(), 1);
    // A reference into the store's list, so it is checked before further cards are recorded.
    const HistoryEntry &first = store->entries().first();
    // 130 characters went in and 120 stay.
    EXPECT_EQ(first.title, QString(120, u'x'));
    EXPECT_EQ(first.message, QStringLiteral("hello"));
    EXPECT_EQ(first.symbol, QStringLiteral("bell"));
    EXPECT_EQ(first.date, scheduler.now());
    EXPECT_TRUE(first.held);

    for (int i = 1; i <= 200; ++i)
        store->record(card(QStringLiteral("card %1").arg(i)), false);
    // One change for the long title and 200 for the loop. Of the 201 cards the oldest, the long
    // title, is dropped, which leaves "card 1" at the end.
    EXPECT_EQ(changes, 201);
    ASSERT_EQ(store->entries().size(), 200);
    EXPECT_EQ(store->entries().first().title, QStringLiteral("card 200"));
    EXPECT_EQ(store->entries().last().title, QStringLiteral("card 1"));
    EXPECT_FALSE(store->entries().first().message.has_value());

    // What views read: one map per entry, "message" only where there is one.
    const QVariantList published = store->property("entries").toList();
    ASSERT_EQ(published.size(), 200);
    const QVariantMap newest = published.first().toMap();
    EXPECT_EQ(newest.value(QStringLiteral("title")).toString(), QStringLiteral("card 200"));
    // Ids are published in upper case and without braces, the same form the saved file uses.
    EXPECT_EQ(newest.value(QStringLiteral("id")).toString(),
        store->entries().first().id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_FALSE(newest.contains(QStringLiteral("message")));
    EXPECT_FALSE(newest.value(QStringLiteral("held")).toBool());
}

TEST_F(HistoryStoreTest, ABurstOfCardsCostsOneSaveOneSecondAfterTheLast)
{
    auto store = launch();
    for (int i = 0; i < 5; ++i) {
        store->record(card(QStringLiteral("card %1").arg(i)), false);
        // Each record replaces the save that was waiting instead of adding another.
        EXPECT_EQ(scheduler.pendingCount(), 1);
        advance(0.1);
    }
    // The fifth record was 0.1 s ago.
    advance(0.85);
    EXPECT_FALSE(QFileInfo::exists(path()));
    advance(0.1);
    EXPECT_TRUE(QFileInfo::exists(path()));
    EXPECT_EQ(scheduler.pendingCount(), 0);
    EXPECT_EQ(titlesInFile(), (QStringList {"card 4", "card 3", "card 2", "card 1", "card 0"}));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(HistoryStoreTest, ASteadyStreamIsSavedNoLaterThanFiveSecondsAfterItsFirstUnsavedCard)
{
    // 24 cards at two a second never leave the one-second pause the debounce
    // waits for; a kill at any moment must still find the older cards saved.
    auto store = launch();
    QList<double> saves;
    QByteArray last;
    // The cards come at 0 to 11.5 s. The first one unsaved at 0 s forces a save at 5 s; the one
    // recorded just after that save forces the next at 10 s. The last, at 11.5 s, is followed by
    // silence, so the one-second pause saves at 12.5 s. The three extra steps let that happen.
    for (int step = 0; step < 27; ++step) {
        if (step < 24)
            store->record(card(QStringLiteral("card %1").arg(step)), false);
        advance(0.5);
        // Any save shows up here, even of the same entries, because sealing takes a new nonce each
        // time.
        if (fileBytes() != last) {
            last = fileBytes();
            saves.append(scheduler.elapsed());
        }
        // The save at 10 s held the 20 cards recorded from 0 to 9.5 s; the four since then are not
        // on disk yet. Steps of 0.5 add up exactly in a double, so the comparison with == holds.
        if (scheduler.elapsed() == 12.0) { // a kill here loses only the newest cards
            EXPECT_EQ(titlesInFile().size(), 20);
        }
    }
    EXPECT_EQ(saves, (QList<double> {5.0, 10.0, 12.5}));
    EXPECT_EQ(titlesInFile(), titlesOf(store->entries()));
    EXPECT_EQ(store->entries().size(), 24);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(HistoryStoreTest, TheFolderAndTheFileArePrivate)
{
    // A folder left by an earlier version, open to everyone.
    ASSERT_TRUE(QFile::setPermissions(Paths::applicationSupport(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::ExeOther));
    // An empty history in plain form, readable by others, so that the save has to tighten an
    // existing file as well as its folder.
    writeFile("[]");
    ASSERT_TRUE(QFile::setPermissions(
        path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));

    auto store = launch();
    store->record(card(QStringLiteral("A")), false);
    store->flush();
    // In Qt's flags the hex digits read like an octal mode: 0x0700 is the user's rights, 0x0070
    // the group's, 0x0007 the others'. The mask leaves out the separate owner bits at 0x7000,
    // which Qt may report too.
    EXPECT_EQ(
        QFileInfo(Paths::applicationSupport()).permissions() & 0x0777, QFileDevice::Permissions(0x0700));
    EXPECT_EQ(QFileInfo(path()).permissions() & 0x0777, QFileDevice::Permissions(0x0600));

    // And a first save into a home without the folder makes it private.
    TempHome fresh;
    // The path is worked out anew at each call, so from here the store and path() both use the
    // second home, where SetUp() made no folder.
    auto other = launch();
    other->record(card(QStringLiteral("B")), false);
    other->flush();
    EXPECT_EQ(
        QFileInfo(Paths::applicationSupport()).permissions() & 0x0777, QFileDevice::Permissions(0x0700));
    EXPECT_EQ(QFileInfo(path()).permissions() & 0x0777, QFileDevice::Permissions(0x0600));
}

TEST_F(HistoryStoreTest, AFullDiskKeepsTheSavedHistoryAndTheNextSaveCatchesUp)
{
    SmallTmpfs disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << qPrintable(disk.whyNot());
    ScopedEnvironment environment;
    // Moves the data folder onto the small disk. Declared after the disk, the environment is
    // restored before the disk goes.
    environment.set("XDG_DATA_HOME", QFile::encodeName(disk.path()));
    auto store = launch();
    store->record(card(QStringLiteral("A")), false);
    advance(1.0);
    ASSERT_EQ(titlesInFile(), QStringList {QStringLiteral("A")});

    ASSERT_TRUE(disk.fill());
    store->record(card(QStringLiteral("B")), false);
    advance(1.0);
    // One line with the system's text for ENOSPC; the failed save is not tried again within this
    // second.
    EXPECT_EQ(log.lines(),
        QStringList {QStringLiteral("Brevane history: save failed: ") + qt_error_string(ENOSPC)});
    EXPECT_EQ(titlesInFile(), QStringList {QStringLiteral("A")});
    EXPECT_EQ(titlesOf(store->entries()), (QStringList {"B", "A"}));
    // Hidden files are listed too, so a temporary file left behind by the failed save would be
    // seen.
    EXPECT_EQ(QDir(disk.path() + QStringLiteral("/Brevane")).entryList(QDir::Files | QDir::Hidden),
        QStringList {QStringLiteral("history.json")});

    // Room again: quitting saves what was kept in memory.
    disk.drain();
    // The failed save still counts as owed, so flush() writes without a new card having been
    // recorded.
    store->flush();
    EXPECT_EQ(titlesInFile(), (QStringList {"B", "A"}));
}

TEST_F(HistoryStoreTest, ALinkAtTheFileOrItsFolderIsNeverWrittenThrough)
{
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString victim = elsewhere + QStringLiteral("/history.json");
    const QString folder = Paths::applicationSupport();

    struct Case
    {
        const char *name;
        QString link;
        QString target;
        QString reason;
    };
    const Case cases[] = {
        {"the file is a link", path(), victim,
            QStringLiteral("it is a symbolic link, which Brevane does not write through")},
        {"the folder is a link", folder, elsewhere,
            QStringLiteral("its folder is a symbolic link, which Brevane does not write through")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: if the folder is a link, remove() takes away the link itself, so that
        // removeRecursively() cannot reach the folder it points to. On a real folder remove()
        // fails and the next line does the work.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        // Makes what has to stand around the link: the history folder when the file is the link,
        // only the folder's parent when the folder is.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.link).absolutePath()));
        {
            QFile file(victim);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("someone else's file");
        }
        // Open to others on purpose (0705), so that a store which made the link's target private
        // would be caught by the last check.
        ASSERT_TRUE(QFile::setPermissions(elsewhere,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                | QFileDevice::ExeOther));
        ASSERT_TRUE(QFile::link(c.target, c.link));
        log.clear();

        auto store = launch();
        store->record(card(QStringLiteral("A")), false);
        store->flush();
        EXPECT_EQ(log.lines(), QStringList {QStringLiteral("Brevane history: save failed: ") + c.reason});
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("someone else's file"));
        // Replacing the link with a regular file would spare the target but still destroy the
        // link, so both are checked.
        EXPECT_TRUE(QFileInfo(c.link).isSymLink());
        // No temporary file may appear beside the target either.
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden),
            QStringList {QStringLiteral("history.json")});
        EXPECT_EQ(QFileInfo(elsewhere).permissions() & 0x0777,
            QFileDevice::Permissions(0x0705)); // not made private
    }
}

TEST_F(HistoryStoreTest, AnIndependentAesGcmDecryptsTheFile)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        GTEST_SKIP() << "no /usr/bin/python3";

    auto store = launch();
    store->record(card(QStringLiteral("Anna"), QStringLiteral("Lunch at 1 / café?")), false);
    // Fires the first save and moves the clock, so the second card is dated 2.5 s after the first;
    // the dates checked below depend on it.
    advance(2.5);
    store->record(card(QStringLiteral("Build")), true);
    store->flush();

    // Sealed length is the plain content's plus nonce and tag.
    const QByteArray plain = encodeHistory(store->entries());
    const QByteArray sealed = fileBytes();
    // 12 bytes of nonce in front and 16 bytes of tag at the end make the 28.
    EXPECT_EQ(sealed.size(), plain.size() + 28);
    const QString key = storedKeyText().value_or(QString());
    // A 32-byte key in base64: 11 groups of up to three bytes, four characters each.
    EXPECT_EQ(key.size(), 44);

    // The first 12 bytes are the nonce and the rest is ciphertext with the tag at its end, which
    // is how AESGCM.decrypt() expects it. The JSON is parsed only to prove that it is valid; the
    // bytes go out unchanged, so they can be compared one by one.
    const QString script = QStringLiteral("import base64, json, sys\n"
                                          "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
                                          "key = base64.b64decode(sys.argv[1], validate=True)\n"
                                          "data = open(sys.argv[2], 'rb').read()\n"
                                          "plain = AESGCM(key).decrypt(data[:12], data[12:], None)\n"
                                          "json.loads(plain)\n"
                                          "sys.stdout.buffer.write(plain)\n");
    QProcess process;
    process.start(python, {QStringLiteral("-c"), script, key, path()});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    const QByteArray decrypted = process.readAllStandardOutput();
    EXPECT_EQ(decrypted, plain);

    const QJsonArray array = QJsonDocument::fromJson(decrypted).array();
    // The newest card comes first in the file as well, so "Build" is element 0.
    ASSERT_EQ(array.size(), 2);
    const QJsonObject build = array[0].toObject();
    const QJsonObject anna = array[1].toObject();
    // QJsonObject gives its keys in sorted order. A card without a message has no "message" key at
    // all, not a null one.
    EXPECT_EQ(QStringList(build.keys()), (QStringList {"date", "held", "id", "symbol", "title"}));
    EXPECT_EQ(QStringList(anna.keys()), (QStringList {"date", "held", "id", "message", "symbol", "title"}));
    EXPECT_EQ(anna.value("message").toString(), QStringLiteral("Lunch at 1 / café?"));
    EXPECT_EQ(build.value("held"), QJsonValue(true));
    EXPECT_EQ(anna.value("held"), QJsonValue(false));
    const QString id = build.value("id").toString();
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(id, store->entries().first().id.toString(QUuid::WithoutBraces).toUpper());
    // 2025-01-06 09:00:00 UTC is 757 846 800 s after 2001-01-01 00:00:00 UTC.
    EXPECT_DOUBLE_EQ(anna.value("date").toDouble(), 757846800.0);
    EXPECT_DOUBLE_EQ(build.value("date").toDouble(), 757846802.5);

    // Saving the same entries again seals them under a new nonce.
    store->save();
    // Two different plain texts sealed under one key and nonce would give away how they relate in
    // GCM, so even an unchanged history must not reuse one.
    EXPECT_NE(fileBytes(), sealed);
    EXPECT_NE(fileBytes().left(12), sealed.left(12));
    EXPECT_EQ(openedFile(), plain);
}

TEST_F(HistoryStoreTest, APlainFileIsLoadedAndSealedAtOnce)
{
    // In order: id, date, symbol, title, message and held.
    const QList<HistoryEntry> old = {
        {QUuid::createUuid(), scheduler.now().addDays(-1), QStringLiteral("star"), QStringLiteral("Old"),
            std::nullopt, false},
    };
    // Unsealed, as the file looks when no key has been made yet; the launch has to make the key
    // itself.
    writeFile(encodeHistory(old));
    ASSERT_FALSE(storedKeyText().has_value());

    auto store = launch();
    EXPECT_EQ(store->entries(), old);
    EXPECT_EQ(QByteArray::fromBase64(storedKeyText().value_or(QString()).toLatin1()).size(), 32);
    EXPECT_EQ(openedFile(), encodeHistory(old));
    // The sealed copy was written during the launch, with no save left waiting, so the plain text
    // does not stay on disk until the next card.
    EXPECT_EQ(scheduler.pendingCount(), 0);

    // And the sealed file loads as such the next time.
    auto again = launch();
    EXPECT_EQ(again->entries(), old);
}

TEST_F(HistoryStoreTest, AFileThatCannotBeOpenedStartsEmptyAndIsReplacedByTheNextSave)
{
    {
        auto first = launch();
        first->record(card(QStringLiteral("before")), false);
        first->flush();
    }
    const QByteArray sealed = fileBytes();
    const QString oldKey = storedKeyText().value_or(QString());
    QByteArray altered = sealed;
    // Byte 20 lies behind the 12-byte nonce, inside the ciphertext; one flipped bit there makes
    // the tag check fail.
    altered[20] = static_cast<char>(altered[20] ^ 0x40);

    struct Case
    {
        const char *name;
        QByteArray file;
        std::optional<QString> key;
    };
    // The short key is valid base64 but decodes to 16 bytes instead of 32. A file of 27 bytes is
    // one short of the 28 that nonce and tag need even for empty content.
    const Case cases[] = {
        {"the key was deleted", sealed, std::nullopt},
        {"the key is not base64", sealed, QStringLiteral("not a key!")},
        {"the key is too short", sealed, QString::fromLatin1(QByteArray(16, 'k').toBase64())},
        {"the file was altered", altered, oldKey},
        {"the file is too short to be sealed", QByteArray(27, 'x'), oldKey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.file);
        // Without a value the item is deleted. The change takes effect because launch() clears the
        // Keychain's cache and so reads the key again.
        secrets->setItem(HistoryStore::kKeyAccount, c.key);
        log.clear();

        auto store = launch();
        EXPECT_TRUE(store->entries().isEmpty());
        EXPECT_EQ(fileBytes(), c.file); // left until the next save
        store->record(card(QStringLiteral("after")), false);
        advance(1.0);
        EXPECT_EQ(titlesInFile(), QStringList {QStringLiteral("after")});
        if (c.key != oldKey) {
            // A key that is missing or unusable has to be replaced before the save. Where only the
            // file was bad, the key may stay, so nothing is asked of it.
            EXPECT_NE(storedKeyText(), c.key);
        }
        EXPECT_TRUE(log.lines().isEmpty());
    }
}

TEST_F(HistoryStoreTest, ALockedKeychainAtLaunchLeavesTheSealedFileAlone)
{
    {
        auto first = launch();
        first->record(card(QStringLiteral("A")), false);
        first->record(card(QStringLiteral("B")), false);
        first->flush();
    }
    const QByteArray sealed = fileBytes();
    const std::optional<QString> key = storedKeyText();

    // Locked is not the same as absent: the key still exists, and making a new one now would leave
    // the saved file unreadable for good.
    secrets->failReadsWith(SecretStatus::locked);
    auto store = launch();
    EXPECT_TRUE(store->entries().isEmpty());
    EXPECT_EQ(fileBytes(), sealed);

    // Still locked at the save: nothing is written and the key is not replaced.
    store->record(card(QStringLiteral("C")), false);
    // Drops what the launch may have logged, so the line found below comes from the save.
    log.clear();
    advance(1.0);
    EXPECT_TRUE(log.contains(kNoKeyLine));
    EXPECT_EQ(fileBytes(), sealed);
    EXPECT_EQ(storedKeyText(), key);
    EXPECT_EQ(titlesOf(store->entries()), QStringList {QStringLiteral("C")});

    // Unlocked: the file is read before it is written, so nothing is lost.
    secrets->failReadsWith(std::nullopt);
    int changes = 0;
    QObject::connect(store.get(), &HistoryStore::entriesChanged, [&] { ++changes; });
    store->record(card(QStringLiteral("D")), false);
    advance(1.0);
    EXPECT_EQ(titlesOf(store->entries()), (QStringList {"D", "C", "B", "A"}));
    // One change for recording "D" and one when the file's cards join the list behind those
    // recorded while the keyring was locked.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(titlesInFile(), (QStringList {"D", "C", "B", "A"}));
    EXPECT_EQ(storedKeyText(), key);
}

TEST_F(HistoryStoreTest, AKeyringLockedAfterLaunchDoesNotStopSaves)
{
    {
        auto first = launch();
        first->record(card(QStringLiteral("A")), false);
        first->flush();
    }
    const std::optional<QString> key = storedKeyText();
    auto store = launch();
    ASSERT_EQ(titlesOf(store->entries()), QStringList {QStringLiteral("A")});

    // The key read at launch seals every later save, whatever the keyring does meanwhile.
    keychain.clearCache();
    secrets->failReadsWith(SecretStatus::locked);
    const int reads = secrets->readCount();
    store->record(card(QStringLiteral("B")), false);
    store->flush();
    EXPECT_EQ(titlesInFile(), (QStringList {"B", "A"}));
    EXPECT_EQ(secrets->readCount(), reads);
    EXPECT_EQ(storedKeyText(), key);
    EXPECT_TRUE(log.lines().isEmpty());
}

// A slow keyring (a person at an unlock prompt, a hung service) never holds the launch up: the
// store is there at once, cards recorded meanwhile are kept, and the file opens when the key comes.
TEST_F(HistoryStoreTest, TheLaunchDoesNotWaitForTheKeyring)
{
    {
        auto first = launch();
        first->record(card(QStringLiteral("A")), false);
        first->record(card(QStringLiteral("B")), false);
        first->flush();
    }
    const QByteArray sealed = fileBytes();
    keychain.clearCache();
    QSemaphore release;
    std::atomic<bool> held = false;
    secrets->setDuringRead([&](const QString &) {
        // exchange() returns the old value, so the first read alone waits for the semaphore and
        // later ones pass straight through.
        if (!held.exchange(true))
            release.acquire();
    });

    QElapsedTimer clock;
    clock.start();
    // Built by hand because launch() would settle and so wait for the very answer that is being
    // held back.
    HistoryStore store(scheduler, keychain);
    current = &store;
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(store.keyPending());
    EXPECT_TRUE(store.entries().isEmpty());
    store.record(card(QStringLiteral("C")), false);
    // A save that falls due before the key came waits for it; nothing is written yet.
    scheduler.advance(1.0);
    EXPECT_EQ(fileBytes(), sealed);

    release.release();
    settle();
    // The card recorded meanwhile stays in front of the file's cards. The overdue save has run as
    // well, without the clock moving again.
    EXPECT_EQ(titlesOf(store.entries()), (QStringList {"C", "B", "A"}));
    EXPECT_EQ(titlesInFile(), (QStringList {"C", "B", "A"}));
    EXPECT_TRUE(log.lines().isEmpty());
}

// Quitting before the keyring has answered waits for it (a bounded time) rather than lose the cards.
TEST_F(HistoryStoreTest, AQuitBeforeTheKeyCameStillSaves)
{
    {
        auto first = launch();
        first->record(card(QStringLiteral("A")), false);
        first->flush();
    }
    keychain.clearCache();
    QSemaphore release;
    std::atomic<bool> held = false;
    secrets->setDuringRead([&](const QString &) {
        if (!held.exchange(true))
            release.acquire();
    });
    HistoryStore store(scheduler, keychain);
    current = &store;
    // Makes sure the launch's own read is the one being held, so that the read made by flush() is
    // a second one and passes.
    ASSERT_TRUE(waitUntil([&] { return held.load(); }));
    store.record(card(QStringLiteral("B")), false);
    release.release(); // the keyring answers the quit's own read; the launch's is dropped
    store.flush();
    EXPECT_EQ(titlesOf(store.entries()), (QStringList {"B", "A"}));
    EXPECT_EQ(titlesInFile(), (QStringList {"B", "A"}));
    // Lets the launch's late answer arrive. Merging the file once more at that point would list
    // "A" twice.
    drainMainQueue();
    settle();
    EXPECT_EQ(titlesOf(store.entries()), (QStringList {"B", "A"}));
}

TEST_F(HistoryStoreTest, AKeyThatCannotBeStoredKeepsTheHistoryInMemoryUntilOneCan)
{
    secrets->failSavesWith(SecretStatus::denied);
    auto store = launch();
    store->record(card(QStringLiteral("A")), false);
    advance(1.0);
    store->record(card(QStringLiteral("B")), false);
    advance(1.0);
    // Each save tries anew to get a key and logs its own line. Sealing with a key that was never
    // stored would leave a file no later run could open, so no file is written at all.
    EXPECT_EQ(log.count(kNoKeyLine), 2);
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_EQ(titlesOf(store->entries()), (QStringList {"B", "A"}));

    secrets->failSavesWith(std::nullopt);
    store->record(card(QStringLiteral("C")), false);
    advance(1.0);
    // The next save succeeds and brings along the cards that were held only in memory.
    EXPECT_EQ(titlesInFile(), (QStringList {"C", "B", "A"}));
}

TEST_F(HistoryStoreTest, ClearListKeepsTheKeyClearForgetsEverything)
{
    auto store = launch();
    store->record(card(QStringLiteral("A")), false);
    store->flush();
    const std::optional<QString> key = storedKeyText();
    ASSERT_TRUE(key.has_value());

    store->record(card(QStringLiteral("B")), false);
    store->clearList();
    EXPECT_TRUE(store->entries().isEmpty());
    // The save waiting for "B" is cancelled, and the empty list is written at once under the same
    // key.
    EXPECT_EQ(scheduler.pendingCount(), 0);
    EXPECT_EQ(openedFile(), QByteArray("[]"));
    EXPECT_EQ(storedKeyText(), key);

    store->record(card(QStringLiteral("C")), false);
    int changes = 0;
    QObject::connect(store.get(), &HistoryStore::entriesChanged, [&] { ++changes; });
    store->clear();
    // The key is removed through the keyring as well, so its answer is awaited before the stored
    // item is looked at.
    settle();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(store->entries().isEmpty());
    EXPECT_EQ(scheduler.pendingCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(path()));
    EXPECT_FALSE(storedKeyText().has_value());
    // Five seconds is the longest a save is put off, so a save of "C" that had survived clear()
    // would have run by now and brought the file back.
    advance(5);
    EXPECT_FALSE(QFileInfo::exists(path()));

    // A later record starts a new history under a new key.
    store->record(card(QStringLiteral("D")), false);
    advance(1.0);
    EXPECT_NE(storedKeyText(), key);
    EXPECT_EQ(titlesInFile(), QStringList {QStringLiteral("D")});
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(HistoryStoreTest, FlushSavesOnlyWhenASaveWasScheduledSinceTheLastFlushOrClear)
{
    auto store = launch();
    // Nothing was recorded, so quitting must not leave an empty history file behind.
    store->flush();
    EXPECT_FALSE(QFileInfo::exists(path()));

    store->record(card(QStringLiteral("A")), false);
    store->flush();
    EXPECT_EQ(titlesInFile(), QStringList {QStringLiteral("A")});
    EXPECT_EQ(scheduler.pendingCount(), 0);

    // With the file gone, a write by the second flush would show; the first one has already
    // settled what was owed.
    QFile::remove(path());
    store->flush();
    EXPECT_FALSE(QFileInfo::exists(path()));

    // A save that already ran still counts as scheduled until a flush.
    store->record(card(QStringLiteral("B")), false);
    advance(1.0);
    QFile::remove(path());
    store->flush();
    EXPECT_EQ(titlesInFile(), (QStringList {"B", "A"}));

    store->record(card(QStringLiteral("C")), false);
    // clear() also takes back the mark that a save is owed; otherwise this flush would write the
    // file again right after it was deleted.
    store->clear();
    store->flush();
    EXPECT_FALSE(QFileInfo::exists(path()));
}

// A logout with the keyring locked must not hang: the quit's save waits for the keyring's queue a
// bounded time, never for as long as an unlock prompt stays open.
TEST_F(HistoryStoreTest, AQuitWaitsForTheKeyringOnlyABoundedTime)
{
    auto store = launch();
    store->record(card(QStringLiteral("A")), false);
    advance(1.0);
    ASSERT_EQ(titlesInFile(), QStringList {QStringLiteral("A")});

    // Another reader asked to unlock the keyring: the prompt holds the queue until a person answers,
    // here never (a real prompt gives up after a minute).
    QSemaphore answered;
    secrets->failReadsWith(SecretStatus::locked);
    secrets->setOnUnlock([&](const QString &) {
        (void)answered.tryAcquire(1, 60000);
        return SecretOutcome {SecretStatus::locked, {}};
    });
    keychain.read(QStringLiteral("local-api-token"), nullptr, Keychain::Prompt::whenLocked);
    // The next store may ask only once the prompt really holds the queue; otherwise its read could
    // slip in ahead.
    ASSERT_TRUE(waitUntil([&] { return secrets->unlockCount() == 1; }));

    // The next run asks for its key behind the prompt, shows a card and is told to quit.
    keychain.clearCache();
    HistoryStore next(scheduler, keychain);
    ASSERT_TRUE(next.keyPending());
    next.record(card(QStringLiteral("B")), false);
    QElapsedTimer clock;
    clock.start();
    next.flush();
    const qint64 took = clock.elapsed();
    // Ends the prompt before the checks, once the time has been taken. The callback refers to the
    // local semaphore, so it must not be left waiting on it.
    answered.release();
    // Half of the 60 s the prompt would hold, so a flush that waited the prompt out cannot pass,
    // and a slow machine still has room.
    EXPECT_LT(took, 30000) << "the quit waited for the prompt";
    EXPECT_TRUE(
        log.contains(QStringLiteral("Brevane history: the keyring did not answer in time (an unlock "
                                    "prompt may be waiting); the cards since the last save are not kept")))
        << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(titlesInFile(), QStringList {QStringLiteral("A")}) << "the file is left as it was";
}

TEST_F(HistoryStoreTest, AFailedWriteIsLoggedAndTheEntriesStay)
{
    // A folder where the file should be: the replace cannot happen.
    ASSERT_TRUE(QDir().mkpath(path() + QStringLiteral("/in-the-way")));
    auto store = launch();
    store->record(card(QStringLiteral("A")), false);
    advance(1.0);
    // Only the save speaks up; loading from a path that is a folder logs nothing.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("Brevane history: save failed: ")));
    EXPECT_EQ(titlesOf(store->entries()), QStringList {QStringLiteral("A")});
    EXPECT_TRUE(QFileInfo(path() + QStringLiteral("/in-the-way")).isDir());

    // And deleting what is in the way fails with its own line.
    log.clear();
    // The file is deleted within the call, so the line is there without settling or moving the
    // clock.
    store->clear();
    EXPECT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().value(0).startsWith(QStringLiteral("Brevane history: delete failed: ")));
}

} // namespace
} // namespace brevane
