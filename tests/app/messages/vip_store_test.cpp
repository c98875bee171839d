/*
 * Checks how VIPStore keeps its contacts in a JSON file and their photos in a folder, both under a
 * temporary home. Constructing a store reads the file into editable rows with fresh ids, so a test
 * writes the file before it builds the store. Edits stay in memory until save writes the rows fit
 * to keep, announces a change and deletes photos that are no longer named. The fixture counts
 * those announcements, and a shared recorder collects the alerts.
 */
#include "app/messages/vip_store.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/recording_alerts.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <ostream>

#include <gtest/gtest.h>

namespace brevane {

// Placed in brevane itself, not in the unnamed namespace below: the test library finds it by
// argument-dependent lookup, which would not look in there, and failures would then print as raw
// bytes.
static void PrintTo(const VIPContact &contact, std::ostream *out)
{
    *out << '{' << contact.name.toStdString() << ", " << contact.phone.toStdString() << ", " << contact.isSelf
         << ", " << contact.imageFilename.value_or("-").toStdString() << '}';
}

namespace {

class VIPStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        changed = notifications.observe(
            VIPStore::changedNotification, nullptr, [this](const QVariantMap &) { ++changes; });
    }
    // Runs queued main-thread work, such as a damage alert, while the fixture's members still
    // exist.
    void TearDown() override { drainMainQueue(); }

    // An assertion that fails in here leaves only this helper, and the calling test goes on.
    static void writeFile(const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(VIPStore::filePath()).path());
        QFile file(VIPStore::filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. An unreadable
    // file gives an empty array, so the caller's size check fails cleanly.
    static QJsonArray savedRows()
    {
        QFile file(VIPStore::filePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object().value("contacts").toArray();
    }
    static QString photo(const QString &name, const QByteArray &bytes = "img")
    {
        QDir().mkpath(VIPStore::photosDirectory());
        QFile file(VIPStore::photosDirectory() + "/" + name);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }

    // Declared first so that the temporary home is in place before the other members and outlasts
    // them.
    TempHome home;
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    NotificationCenter notifications;
    // Declared after the notification center, so the observation ends before the center is
    // destroyed.
    ObservationToken changed;
    int changes = 0;
};

TEST_F(VIPStoreTest, LoadsRowsAndReadsLooseFieldsLeniently)
{
    writeFile(R"({"other": 1, "contacts": [
        {"name": "Mia Stone", "phone": "+1 (555) 010-0100", "self": true, "image": "A.jpg", "x": 2},
        {"name": "Tom", "phone": "tom@example.com", "self": "yes", "image": null},
        {"name": "", "phone": ""}]})");
    // A self that is not a boolean reads as false and a null image as none, while unknown keys are
    // skipped. The blank row is kept on loading, although saving would leave it out.
    const QList<VIPContact> expected {
        {"Mia Stone", "+1 (555) 010-0100", true, "A.jpg"},
        {"Tom", "tom@example.com", false, std::nullopt},
        {"", "", false, std::nullopt},
    };
    LogCapture log;
    EXPECT_EQ(VIPStore::loadContacts(alerts), expected);
    EXPECT_EQ(log.lines(), QStringList {"Brevane loaded 3 VIP contact(s) from " + VIPStore::filePath()});

    VIPStore store(notifications, alerts);
    ASSERT_EQ(store.contacts().size(), 3);
    EXPECT_EQ(store.contacts()[0].name, "Mia Stone");
    VIPStore again(notifications, alerts);
    EXPECT_NE(store.contacts()[0].id, again.contacts()[0].id) << "ids never survive a load";
}

TEST_F(VIPStoreTest, MissingFileIsEmptyAndQuiet)
{
    LogCapture log;
    EXPECT_EQ(VIPStore::loadContacts(alerts), QList<VIPContact>());
    EXPECT_EQ(log.lines(), QStringList {}) << "no Text VIPs yet is no news";
    EXPECT_FALSE(QFile::exists(VIPStore::filePath()));
}

TEST_F(VIPStoreTest, DamagedFileIsEmptyQuarantinedAndWarnsOncePerRun)
{
    // Name and phone are strict where self and image are lenient: each must be present and a
    // string. One bad row condemns the whole file, so the sound first row of the third sample is
    // not loaded either.
    const char *damaged[] = {
        "{}",
        R"({"contacts": {"name": "Mia"}})",
        R"({"contacts": [{"name": "Mia", "phone": "1"}, {"phone": "2"}]})",
        R"({"contacts": [{"name": "Mia", "phone": 5}]})",
        R"({"contacts": ["Mia"]})",
        "not json",
    };
    for (const char *content : damaged) {
        SCOPED_TRACE(content);
        writeFile(content);
        EXPECT_EQ(VIPStore::loadContacts(alerts), QList<VIPContact>());
        // Each round uses the same copy name, so a later damaged file has to replace the earlier
        // copy.
        QFile copy(VIPStore::filePath() + ".damaged");
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), QByteArray(content));
    }
    // The launch reads the file three times (the store, the watcher, the mirror).
    VIPStore store(notifications, alerts);
    (void)VIPStore::loadContacts(alerts);
    // The alert arrives through the main queue. Six reads in the loop and two after it make eight,
    // with one alert between them.
    drainMainQueue();
    EXPECT_EQ(alerts->alerts().size(), 1);
}

TEST_F(VIPStoreTest, PhotoNamesThatLeaveTheFolderMeanNoPhoto)
{
    const QString outside = home.path() + "/secret.txt";
    QFile(outside).open(QIODevice::WriteOnly);
    QDir().mkpath(VIPStore::photosDirectory() + "/sub");
    // Climbing out, an absolute path, the two dot names, a subfolder and an empty name: only a
    // plain file name directly in the folder may count as a photo.
    for (const QString &name : {QString("../../../secret.txt"), outside, QString(".."), QString("."),
             QString("sub/x.jpg"), QString("")}) {
        SCOPED_TRACE(name.toStdString());
        QJsonObject row {{"name", "Mia Stone"}, {"phone", "+15550100"}, {"image", name}};
        writeFile(QJsonDocument(QJsonObject {{"contacts", QJsonArray {row}}}).toJson());
        const QList<VIPContact> loaded = VIPStore::loadContacts(alerts);
        // A bad photo name costs the row its photo, not its place in the list.
        ASSERT_EQ(loaded.size(), 1);
        EXPECT_EQ(loaded[0].imageFilename, std::nullopt);
        VIPStore::deletePhoto(name);
        VIPStore store(notifications, alerts);
        // Loading has already stripped the bad name, so the row is built by hand: a real id paired
        // with the name, as a caller could pass it.
        store.remove(EditableVIP {.id = store.contacts()[0].id, .imageFilename = name});
    }
    EXPECT_TRUE(QFile::exists(outside)) << "nothing outside the photos folder is deleted";
    EXPECT_TRUE(QFileInfo(VIPStore::photosDirectory() + "/sub").isDir());

    // A link inside the folder is no photo either (it could lead anywhere).
    ASSERT_TRUE(QFile::link(outside, VIPStore::photosDirectory() + "/link.jpg"));
    // The extra parentheses keep the macro from splitting the braced initializer at its commas.
    EXPECT_EQ((VIPContact {"M", "1", false, "link.jpg"}.photoPath()), std::nullopt);
    VIPStore::deletePhoto("link.jpg");
    EXPECT_TRUE(QFile::exists(outside));
    // Deleting takes the link and leaves its target. isSymLink looks at the link itself, where an
    // exists check would follow it.
    EXPECT_FALSE(QFileInfo(VIPStore::photosDirectory() + "/link.jpg").isSymLink());

    const QString real = photo("B.jpg");
    EXPECT_EQ((VIPContact {"M", "1", false, "B.jpg"}.photoPath()), real);
    EXPECT_EQ((VIPContact {"M", "1", false, "gone.jpg"}.photoPath()), std::nullopt);
}

TEST_F(VIPStoreTest, SaveWritesRowsWithANameAndAHandle)
{
    VIPStore store(notifications, alerts);
    // Rows two and three are left out of the file: a name of blanks only, and a phone with neither
    // a digit nor an @. Digits of other scripts count, and the first name keeps its trailing
    // spaces.
    store.setContacts({
        {.name = "Mia Stone  ", .phone = "+44 (20) 7946-0958", .isSelf = true, .imageFilename = "A.jpg"},
        {.name = " \t ", .phone = "+15550100"},
        {.name = "Letters", .phone = "abcdef"},
        {.name = "Mail", .phone = "x@y"},
        {.name = "Arabic digits", .phone = QString::fromUtf8("٠٥٥٥")},
    });
    store.addBlank();
    EXPECT_TRUE(store.save());
    // Setting the contacts and adding a blank row announce nothing; this one change comes from
    // save.
    EXPECT_EQ(changes, 1);
    const QJsonArray rows = savedRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toObject(),
        (QJsonObject {
            {"name", "Mia Stone  "}, {"phone", "+44 (20) 7946-0958"}, {"self", true}, {"image", "A.jpg"}}));
    // A row without a photo has no image key at all, while self is written even when false.
    EXPECT_EQ(rows[1].toObject(), (QJsonObject {{"name", "Mail"}, {"phone", "x@y"}, {"self", false}}));
    EXPECT_EQ(rows[2].toObject().value("name"), "Arabic digits");
    EXPECT_EQ(store.contacts().size(), 6) << "the editor keeps what the file leaves out";

    // Unlike addBlank, this saves at once: the change count goes from 1 to 2 and the file from
    // three rows to four.
    store.add("Tom Hale", "+15550111", std::nullopt);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(savedRows().size(), 4);
}

TEST_F(VIPStoreTest, FailedSaveStillAnnouncesTheChange)
{
    QDir().mkpath(VIPStore::filePath()); // a folder where the file should go
    VIPStore store(notifications, alerts);
    // The save inside add fails too, yet observers are told, because the list in memory did
    // change.
    store.add("Mia Stone", "+15550100", std::nullopt);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(store.save());
    EXPECT_EQ(changes, 2);
}

TEST_F(VIPStoreTest, PhotosAreStoredAsGivenAndRemovedWithTheirRow)
{
    // The explicit length covers the eight signature bytes and "rest". The data is PNG while the
    // stored name ends in .jpg, so the bytes are kept without conversion.
    const QByteArray png("\x89PNG\r\n\x1a\nrest", 12);
    const std::optional<QString> name = VIPStore::savePhoto(png);
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->endsWith(".jpg"));
    EXPECT_EQ(name->size(), 40);
    // Upper-casing the name and restoring the extension must change nothing, so the part before
    // .jpg has no lower-case letters.
    EXPECT_EQ(*name, name->toUpper().replace(".JPG", ".jpg"));
    QFile file(VIPStore::photosDirectory() + "/" + *name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), png);

    VIPStore store(notifications, alerts);
    store.setContacts({{.name = "Mia", .phone = "1", .imageFilename = name}, {.name = "Tom", .phone = "2"}});
    ASSERT_TRUE(store.save());
    // Takes the row from memory only. The change count stays at the 1 from the save before.
    store.remove(store.contacts()[0]);
    ASSERT_EQ(store.contacts().size(), 1);
    EXPECT_EQ(store.contacts()[0].name, "Tom");
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(file.exists()) << "the file still names it until the list is saved";

    // A removal never saved: the next start finds the row with its photo.
    {
        VIPStore nextStart(notifications, alerts);
        ASSERT_EQ(nextStart.contacts().size(), 2);
        EXPECT_TRUE(nextStart.contacts()[0].imageFilename == name);
    }

    // A save that fails leaves the file naming the photo, so the photo stays too.
    const QString saved = VIPStore::filePath();
    // A folder in the file's place makes the next save fail, while the moved file still names the
    // photo.
    ASSERT_TRUE(QFile::rename(saved, saved + ".moved"));
    ASSERT_TRUE(QDir().mkpath(saved));
    EXPECT_FALSE(store.save());
    EXPECT_TRUE(file.exists());
    // The folder has to go first, since QFile::rename does not replace something that already
    // exists.
    ASSERT_TRUE(QDir(saved).removeRecursively());
    ASSERT_TRUE(QFile::rename(saved + ".moved", saved));

    // The failed attempt did not forget the pending deletion, so this save carries it out.
    EXPECT_TRUE(store.save());
    EXPECT_FALSE(file.exists()) << "deleted once the saved list no longer names it";
}

TEST_F(VIPStoreTest, ARemovedPhotoThatARowShowsAgainIsKept)
{
    const std::optional<QString> name = VIPStore::savePhoto("jpeg");
    ASSERT_TRUE(name);
    VIPStore store(notifications, alerts);
    store.setContacts({{.name = "Mia", .phone = "1", .imageFilename = name}});
    // Copied before the removal, since the row is gone from the store afterwards.
    const EditableVIP mia = store.contacts()[0];
    store.remove(mia);
    store.setContacts({mia}); // an editor's undo puts the row back
    // Removing the row marked its photo for deletion, but save has to check the rows it writes.
    // Deleting by the mark alone would leave the restored row without its picture.
    EXPECT_TRUE(store.save());
    EXPECT_TRUE(QFile::exists(VIPStore::photosDirectory() + "/" + *name));
}

} // namespace
} // namespace brevane
