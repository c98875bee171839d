/*
 * Exercises the writing, quarantining and tightening of settings files on a real file system
 * inside a temporary home. A test prepares the disk, calls ConfigFiles and then compares contents,
 * permission bits, log lines and alerts. Log lines can be read as soon as the call returns, while
 * alerts travel through the main queue, so drainMainQueue() has to run before an alert can be
 * seen. Failures come from real obstacles, such as a file where a folder is wanted, a size limit
 * or a full disk.
 */
#include "app/base/config_files.h"
#include "platform/paths/paths.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/recording_alerts.h"
#include "tests/fakes/small_tmpfs.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using Alert = RecordingAlerts::Alert;

// Permission bits of what is at `path` itself (a link is not followed); -1 when nothing is there.
int modeOf(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type bits: a regular file whose st_mode is 0100600 comes out as
    // 0600, ready to compare with an octal literal.
    return static_cast<int>(info.st_mode & 07777);
}

// An ASSERT in a helper leaves only the helper, so the calling test goes on after a failure here.
// chmod follows links, which is why callers pass real files and folders.
void chmodOrFail(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << qPrintable(path);
}

// A file that can't be opened gives the same empty array as an empty file, so compare the result
// with text known not to be empty.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncation matters when a test puts shorter bytes over longer ones, as "[1, 2" over "{ not
// json". The QFile flushes and closes on leaving scope, so the bytes are in place when put
// returns.
void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    file.write(bytes);
}

// The names looked for start with a dot, so without QDir::Hidden the list would come back empty
// whatever was left behind. A folder that doesn't exist gives an empty list too.
QStringList temporaryFilesIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
}

QString strerrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

class ConfigFilesTest : public ::testing::Test
{
protected:
    // Alerts still queued belong to this test, not to the next one.
    void TearDown() override { drainMainQueue(); }

    // Members are built in this order, and home has to come before folder:
    // Paths::configDirectory() is asked once, during construction, when the temporary home must
    // already be in effect.
    TempHome home;
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    LogCapture log;
    const QString folder = Paths::configDirectory();
    // The content of the newer write. Tests that need an earlier version write a lone name of
    // "old" first, so the two can't be confused.
    const QJsonObject object {
        {QStringLiteral("version"), 2}, {QStringLiteral("name"), QStringLiteral("new")}};
};

TEST_F(ConfigFilesTest, DirectoryIsTheConfigFolderOfTheCurrentHome)
{
    EXPECT_EQ(ConfigFiles::directory(), home.path() + QStringLiteral("/.config/Brevane"));
}

TEST_F(ConfigFilesTest, WritingIntoAMissingFolderCreatesItPrivately)
{
    // If the folder were already there, the 0700 check below would say nothing about how writeJSON
    // creates folders.
    ASSERT_FALSE(QFileInfo::exists(folder));
    const QString path = folder + QStringLiteral("/email.json");
    ASSERT_TRUE(ConfigFiles::writeJSON(object, path, alerts));

    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(QJsonDocument::fromJson(contents(path)).object(), object);
    EXPECT_TRUE(temporaryFilesIn(folder).isEmpty());

    // Every missing intermediate folder is private too; an existing one keeps its mode.
    chmodOrFail(folder, 0755);
    const QString deep = folder + QStringLiteral("/a/b/deep.json");
    ASSERT_TRUE(ConfigFiles::writeJSON(object, deep, alerts));
    EXPECT_EQ(modeOf(folder), 0755);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/a")), 0700);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/a/b")), 0700);
    EXPECT_EQ(modeOf(deep), 0600);

    // Without this drain the recorder would be empty even if one of the writes had posted an
    // alert.
    drainMainQueue();
    EXPECT_TRUE(alerts->alerts().isEmpty());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(ConfigFilesTest, OverwritingReplacesTheFileAsAWhole)
{
    const QString path = folder + QStringLiteral("/ai.json");
    ASSERT_TRUE(ConfigFiles::writeJSON({{QStringLiteral("name"), QStringLiteral("old")}}, path, alerts));
    const QByteArray old = contents(path);
    // A mode other than 0600 shows that the new file doesn't take over the permissions of the one
    // it replaces.
    chmodOrFail(path, 0644);
    // A second name for the old file: an in-place rewrite would change what it
    // shows, a rename puts a new file under the destination's name instead.
    const QString oldLink = folder + QStringLiteral("/old-link");
    // This is a hard link, so both names share one inode until the write gives path a new one.
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(oldLink).constData()), 0);

    ASSERT_TRUE(ConfigFiles::writeJSON(object, path, alerts));
    EXPECT_EQ(QJsonDocument::fromJson(contents(path)).object(), object);
    EXPECT_EQ(contents(oldLink), old);
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_TRUE(temporaryFilesIn(folder).isEmpty());
}

// Puts the process's file-size limit low for as long as it lives, so that
// writing a regular file past it fails with EFBIG (instead of a signal).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The signal has to be ignored before the limit drops, because the default action of
        // SIGXFSZ ends the process.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit low = m_previous;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        low.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &low);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        // The handler comes back after the limit, so the default action is never in force while
        // the limit is low.
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_previous {};
    void (*m_previousHandler)(int) = nullptr;
};

// The rows stop a write at three stages: reaching the folder, renaming onto the destination and
// writing the bytes. The last row repeats the one before it to show that a repeated failure is
// logged and alerted again.
TEST_F(ConfigFilesTest, AFailedWriteKeepsTheOldFileLogsAndAlertsEveryTime)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString vip = folder + QStringLiteral("/vip_contacts.json");
    ASSERT_TRUE(ConfigFiles::writeJSON({{QStringLiteral("name"), QStringLiteral("old")}}, vip, alerts));
    const QByteArray old = contents(vip);
    // (Tests run as root, where a read-only folder does not stop a write; the
    // failures are forced by what is in the way instead.)
    put(folder + QStringLiteral("/blocker"), "a file where a folder is wanted");
    // The inner folder doubles as evidence: it must still be there at the end, so the failed
    // rename can't have cleared its destination away.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/email.json/inside")));

    struct Case
    {
        const char *name;
        QString path;
        // The errno whose text must appear in both log and alert. EFBIG also tells the loop to
        // apply the size limit.
        int error;
    };
    const Case cases[] = {
        {"parent is a file", folder + QStringLiteral("/blocker/ai.json"), ENOTDIR},
        {"destination is a folder: the rename fails", folder + QStringLiteral("/email.json"), EISDIR},
        {"the write itself fails", vip, EFBIG},
        {"the same failure again", vip, EFBIG},
    };
    int expectedAlerts = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        const QString fileName = QFileInfo(c.path).fileName();
        bool written = true;
        if (c.error == EFBIG) {
            // Even in compact form the object takes 26 bytes, so it can't fit in 8. The limit
            // covers every regular file the process writes, so it lasts for this one call only.
            FileSizeLimit limit(8);
            written = ConfigFiles::writeJSON(object, c.path, alerts);
        } else {
            written = ConfigFiles::writeJSON(object, c.path, alerts);
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(log.lines(),
            QStringList {
                QStringLiteral("Brevane: FAILED to write %1: %2").arg(fileName, strerrorText(c.error))});
        // The alert comes later, from the main queue.
        EXPECT_EQ(alerts->alerts().size(), expectedAlerts);
        drainMainQueue();
        // The recorder is not cleared between rows, unlike the log, so the count climbs from 0 to
        // 4. The assertion evaluates its arguments once, so the increment happens once per row.
        ASSERT_EQ(alerts->alerts().size(), ++expectedAlerts);
        EXPECT_EQ(alerts->alerts().last(),
            (Alert {QStringLiteral("Brevane couldn't save your settings"),
                QStringLiteral("Writing %1 failed: %2").arg(fileName, strerrorText(c.error))}));
        // In the first row this path is itself a file and the list is empty in any case; the other
        // rows look into the real config folder.
        EXPECT_TRUE(temporaryFilesIn(QFileInfo(c.path).absolutePath()).isEmpty());
    }
    EXPECT_EQ(contents(vip), old);
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/email.json/inside")).isDir());
}

TEST_F(ConfigFilesTest, OnAFullDiskTheOldFileStaysAndThePersonIsTold)
{
    SmallTmpfs disk(256 * 1024);
    // Mounting needs rights that not every environment grants, so the test is skipped there
    // instead of failing.
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << qPrintable(disk.whyNot());
    const QString onDisk = disk.path() + QStringLiteral("/Brevane");
    const QString ai = onDisk + QStringLiteral("/ai.json");
    ASSERT_TRUE(ConfigFiles::writeJSON({{QStringLiteral("name"), QStringLiteral("old")}}, ai, alerts));
    const QByteArray old = contents(ai);
    // The disk is filled only after the old file is written, since that first write needs space of
    // its own.
    ASSERT_TRUE(disk.fill());

    EXPECT_FALSE(ConfigFiles::writeJSON(object, ai, alerts));
    EXPECT_EQ(contents(ai), old);
    EXPECT_TRUE(temporaryFilesIn(onDisk).isEmpty());
    EXPECT_EQ(log.lines(),
        QStringList {QStringLiteral("Brevane: FAILED to write ai.json: ") + strerrorText(ENOSPC)});
    drainMainQueue();
    EXPECT_EQ(alerts->alerts(),
        (QList<Alert> {{QStringLiteral("Brevane couldn't save your settings"),
            QStringLiteral("Writing ai.json failed: ") + strerrorText(ENOSPC)}}));

    // With space available again the same call succeeds, so the failed write has left nothing
    // behind that blocks a later one.
    disk.drain();
    EXPECT_TRUE(ConfigFiles::writeJSON(object, ai, alerts));
    EXPECT_EQ(QJsonDocument::fromJson(contents(ai)).object(), object);
}

TEST_F(ConfigFilesTest, ALinkAtTheFileOrItsFolderIsNeverWrittenThrough)
{
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString victim = elsewhere + QStringLiteral("/email.json");
    put(victim, "someone else's file");

    struct Case
    {
        const char *name;
        QString link;
        QString target;
        QString reason;
    };
    const Case cases[] = {
        {"the file is a link", folder + QStringLiteral("/email.json"), victim,
            QStringLiteral("it is a symbolic link, which Brevane does not write through")},
        {"the folder is a link", folder, elsewhere,
            QStringLiteral("its folder is a symbolic link, which Brevane does not write through")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second row starts with the real folder of the first. removeRecursively deletes the
        // link inside it without following it, so the victim survives. Results are ignored because
        // the first row has nothing to remove.
        QDir(folder).removeRecursively();
        QFile::remove(folder);
        // For the file row this creates the config folder; for the folder row it creates only the
        // parent, leaving the folder's own name free for the link.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.link).absolutePath()));
        ASSERT_TRUE(QFile::link(c.target, c.link));
        alerts->clear();

        EXPECT_FALSE(ConfigFiles::writeJSON(object, folder + QStringLiteral("/email.json"), alerts));
        EXPECT_EQ(contents(victim), QByteArray("someone else's file"));
        EXPECT_TRUE(QFileInfo(c.link).isSymLink());
        // Hidden names are listed as well, so a temporary file created through the link would show
        // up here.
        EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden),
            QStringList {QStringLiteral("email.json")});
        drainMainQueue();
        EXPECT_EQ(alerts->alerts(),
            (QList<Alert> {{QStringLiteral("Brevane couldn't save your settings"),
                QStringLiteral("Writing email.json failed: ") + c.reason}}));
    }
}

TEST_F(ConfigFilesTest, QuarantineKeepsAPrivateCopyAndWarnsOncePerFile)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString vip = folder + QStringLiteral("/vip_contacts.json");
    const QString copy = vip + QStringLiteral(".damaged");
    put(vip, "{ not json");
    chmodOrFail(vip, 0644);

    // Passing no reason makes the log say "not valid JSON"; the second call below passes its own
    // text, which appears in that place.
    ConfigFiles::quarantineDamaged(vip, std::nullopt, alerts);
    EXPECT_EQ(log.lines(),
        QStringList {QStringLiteral("Brevane: vip_contacts.json exists but could not be read (not "
                                    "valid JSON); starting empty, copy kept as "
                                    "vip_contacts.json.damaged")});
    EXPECT_EQ(contents(copy), QByteArray("{ not json"));
    EXPECT_EQ(modeOf(copy), 0600);
    EXPECT_EQ(contents(vip), QByteArray("{ not json")); // the file itself stays in place
    EXPECT_TRUE(alerts->alerts().isEmpty());
    drainMainQueue();
    const Alert expected {QStringLiteral("Brevane couldn't read vip_contacts.json"),
        QStringLiteral("It may have been edited by hand or damaged, so Brevane is starting with "
                       "these settings empty. Your file is kept unchanged at ")
            + copy + QStringLiteral(", and saving in Preferences won't touch that copy.")};
    EXPECT_EQ(alerts->alerts(), QList<Alert> {expected});

    // Again in the same run, with newer content and a reason: a new copy and a
    // new log line, but no second alert.
    log.clear();
    put(vip, "[1, 2");
    ConfigFiles::quarantineDamaged(vip, QStringLiteral("Permission denied"), alerts);
    EXPECT_EQ(log.lines(),
        QStringList {QStringLiteral("Brevane: vip_contacts.json exists but could not be read "
                                    "(Permission denied); starting empty, copy kept as "
                                    "vip_contacts.json.damaged")});
    // There is one copy per file name, so the newer damaged content has replaced the earlier copy.
    EXPECT_EQ(contents(copy), QByteArray("[1, 2"));
    drainMainQueue();
    EXPECT_EQ(alerts->alerts(), QList<Alert> {expected});
}

TEST_F(ConfigFilesTest, ALinkAtTheCopysNameIsReplacedNotFollowed)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString email = folder + QStringLiteral("/email.json");
    const QString elsewhere = home.path() + QStringLiteral("/elsewhere");
    put(email, "broken");
    put(elsewhere, "someone else's file");
    // The link takes the very name the copy needs. Opening that name for writing would follow it
    // and overwrite the other file.
    ASSERT_TRUE(QFile::link(elsewhere, email + QStringLiteral(".damaged")));

    ConfigFiles::quarantineDamaged(email, std::nullopt, alerts);
    EXPECT_EQ(contents(elsewhere), QByteArray("someone else's file"));
    EXPECT_FALSE(QFileInfo(email + QStringLiteral(".damaged")).isSymLink());
    EXPECT_EQ(contents(email + QStringLiteral(".damaged")), QByteArray("broken"));
}

TEST_F(ConfigFilesTest, WhenTheOldCopyCannotGoTheAlertAsksForABackup)
{
    const QString email = folder + QStringLiteral("/email.json");
    // A folder with something in it stands where the copy goes.
    ASSERT_TRUE(QDir().mkpath(email + QStringLiteral(".damaged/kept")));
    put(email, "broken");

    ConfigFiles::quarantineDamaged(email, std::nullopt, alerts);
    // Two lines in this order: first the copy that failed, with the error for removing a folder
    // that isn't empty, then the damage itself, this time without "copy kept as".
    EXPECT_EQ(log.lines(),
        (QStringList {
            QStringLiteral("Brevane: could not keep a copy of email.json: ") + strerrorText(ENOTEMPTY),
            QStringLiteral("Brevane: email.json exists but could not be read (not valid JSON); "
                           "starting empty")}));
    EXPECT_TRUE(QFileInfo(email + QStringLiteral(".damaged/kept")).isDir());
    drainMainQueue();
    // With no copy made, the alert names the original path, as that file holds the only version of
    // the content.
    EXPECT_EQ(alerts->alerts(),
        (QList<Alert> {{QStringLiteral("Brevane couldn't read email.json"),
            QStringLiteral("It may have been edited by hand or damaged, so Brevane is starting "
                           "with these settings empty, and it couldn't make a copy. Back up ")
                + email + QStringLiteral(" before saving in Preferences, which replaces it.")}}));
}

TEST_F(ConfigFilesTest, EnsurePrivateDirectoryWithoutAFolderDoesNothing)
{
    // A folder that doesn't exist is no error: the call neither creates it nor logs.
    ConfigFiles::ensurePrivateDirectory();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(ConfigFilesTest, EnsurePrivateDirectoryTightensTheFolderAndItsFilesOnly)
{
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
    const QString outside = home.path() + QStringLiteral("/outside.json");
    put(folder + QStringLiteral("/email.json"), "{}");
    put(folder + QStringLiteral("/ai.json"), "{}");
    put(folder + QStringLiteral("/sub/inner.json"), "{}");
    put(outside, "{}");
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/link.json")));
    // Modes are set explicitly because those of new files depend on the umask. ai.json already has
    // its final mode, and sub and its file show that the tightening stops at the first level.
    chmodOrFail(folder, 0755);
    chmodOrFail(folder + QStringLiteral("/email.json"), 0644);
    chmodOrFail(folder + QStringLiteral("/ai.json"), 0600);
    chmodOrFail(folder + QStringLiteral("/sub"), 0755);
    chmodOrFail(folder + QStringLiteral("/sub/inner.json"), 0644);
    chmodOrFail(outside, 0644);

    ConfigFiles::ensurePrivateDirectory();
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/email.json")), 0600);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/ai.json")), 0600);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/sub")), 0755);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/sub/inner.json")), 0644);
    // The link is not followed: the file it points at keeps its mode.
    EXPECT_EQ(modeOf(outside), 0644);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(ConfigFilesTest, EnsurePrivateDirectoryLeavesAFolderThatIsALinkAlone)
{
    const QString real = home.path() + QStringLiteral("/dotfiles/brevane");
    ASSERT_TRUE(QDir().mkpath(real));
    put(real + QStringLiteral("/email.json"), "{}");
    chmodOrFail(real, 0755);
    chmodOrFail(real + QStringLiteral("/email.json"), 0644);
    ASSERT_TRUE(QFile::link(real, folder));

    ConfigFiles::ensurePrivateDirectory();
    EXPECT_EQ(modeOf(real), 0755);
    EXPECT_EQ(modeOf(real + QStringLiteral("/email.json")), 0644);
    // A linked folder is reported, unlike one that doesn't exist, and neither the target nor the
    // file in it changes mode.
    EXPECT_EQ(log.lines(),
        QStringList {QStringLiteral("Brevane: could not make Brevane private: it is a symbolic "
                                    "link, which is left as it is")});
}

} // namespace
} // namespace brevane
