/*
 * Exercises ShelfFolder, which copies dropped files and folders into a shelf folder, lists them
 * and removes them, using real temporary folders. The fixture keeps the shelf and the dropped
 * sources in separate temporary folders; tests make a source, call copyInto, then look at the
 * shelf both through ShelfFolder::list and through a raw directory listing. The difference between
 * those two views matters, since the raw one also shows temporary files. Links and special files
 * get the closest look, because copying or deleting through them would reach outside the shelf.
 * The disk tests do without the fixture and use a small tmpfs where one can be mounted.
 */
#include "platform/files/shelf_folder.h"
#include "tests/fakes/small_tmpfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// A shelf folder and a place for the files dropped on it.
struct ShelfFolderFixture : ::testing::Test
{
    ShelfFolderFixture() { QDir().mkpath(shelf); }

    // Makes a file below `dropped`, with any folders it needs, and returns its full path. An age
    // of 0 leaves the modification time as the write set it.
    QString source(const QString &relative, const QByteArray &content = "x", qint64 ageSeconds = 0)
    {
        const QString path = dropped.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        if (ageSeconds > 0) {
            // The time is set after a close and reopen, because flushing buffered bytes later
            // would move it to now again. ReadWrite keeps the content, where WriteOnly would
            // truncate it.
            EXPECT_TRUE(file.open(QIODevice::ReadWrite));
            file.setFileTime(
                QDateTime::currentDateTimeUtc().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
        }
        return path;
    }

    // What the shelf reports, in the order it reports it; everything() below is what the folder
    // really holds, sorted by name.
    QStringList names() const
    {
        QStringList list;
        for (const ShelfFolder::Entry &entry : ShelfFolder::list(shelf))
            list.append(entry.name);
        return list;
    }

    QStringList everything() const
    {
        // Hidden and System bring in dot files, dangling links and pipes, so the remains of a
        // refused copy cannot go unnoticed.
        return QDir(shelf).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    }

    QTemporaryDir home;
    QTemporaryDir dropped;
    // Initialized from `home`, so it must stay declared after it. The constructor body then
    // creates the folder.
    QString shelf = home.filePath(u"Shelf"_s);
};

TEST_F(ShelfFolderFixture, CopiesGetUniqueNamesAndKeepTheirTimes)
{
    // The ages decide the listing checked at the end: `notes` at 60 seconds comes first, the two
    // copies of this report at 3600 next, and `report 2.pdf` at 7200 last. Between equal times the
    // name decides, and the space in `report 3.pdf` sorts before the dot in `report.pdf`.
    const QString report = source(u"a/report.pdf"_s, "one", 3600);
    const QString again = source(u"b/report.pdf"_s, "two", 7200);
    const QString notes = source(u"notes"_s, "n", 60);
    EXPECT_EQ(ShelfFolder::copyInto(shelf, report).storedName, u"report.pdf"_s);
    // The number goes before the extension and is the first one free: with `report.pdf` and
    // `report 2.pdf` taken, the third copy becomes `report 3.pdf`. A name without an extension
    // gets it at the end.
    EXPECT_EQ(ShelfFolder::copyInto(shelf, again).storedName, u"report 2.pdf"_s);
    EXPECT_EQ(ShelfFolder::copyInto(shelf, report).storedName, u"report 3.pdf"_s);
    EXPECT_EQ(ShelfFolder::copyInto(shelf, notes).storedName, u"notes"_s);
    EXPECT_EQ(ShelfFolder::copyInto(shelf, notes).storedName, u"notes 2"_s);

    QFile copy(shelf + u"/report 2.pdf"_s);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "two");
    // Compared with the source rather than with the clock, so a copy stamped with the moment of
    // copying fails.
    EXPECT_EQ(QFileInfo(copy).lastModified(), QFileInfo(again).lastModified());
    // Newest first by the sources' times; copies of one source by name.
    EXPECT_EQ(names(),
        (QStringList {u"notes"_s, u"notes 2"_s, u"report 3.pdf"_s, u"report.pdf"_s, u"report 2.pdf"_s}));
}

TEST_F(ShelfFolderFixture, FoldersKeepTheirLinksAsLinksAndRefuseSpecialFiles)
{
    source(u"project/src/main.c"_s, "int main;");
    QTemporaryDir outside;
    // The link leads to a folder outside the dropped one; a copy that followed it would leave a
    // real folder in its place.
    ASSERT_TRUE(QFile::link(outside.path(), dropped.filePath(u"project/outside"_s)));
    const ShelfFolder::CopyResult copied = ShelfFolder::copyInto(shelf, dropped.filePath(u"project"_s));
    ASSERT_TRUE(copied.ok);
    const QFileInfo link(shelf + u"/project/outside"_s);
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(link.symLinkTarget(), outside.path());
    EXPECT_TRUE(QFile::exists(shelf + u"/project/src/main.c"_s));

    // An ordinary file next to the pipe, so the folder copy may already have stored something by
    // the time it meets the pipe and has to give up.
    source(u"pipes/readme"_s);
    // Opening a pipe for reading normally waits for a writer, so a copy that simply opened it
    // could hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dropped.filePath(u"pipes/fifo"_s)).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dropped.filePath(u"fifo"_s)).constData(), 0600), 0);
    for (const QString &refused : {dropped.filePath(u"pipes"_s), dropped.filePath(u"fifo"_s)}) {
        SCOPED_TRACE(refused.toStdString());
        const ShelfFolder::CopyResult result = ShelfFolder::copyInto(shelf, refused);
        EXPECT_FALSE(result.ok);
        // Error 0 with `ok` false marks a refusal by ShelfFolder's own rules; a failing system
        // call gives its errno, as the missing source below does with ENOENT.
        EXPECT_EQ(result.error, 0);
    }
    EXPECT_EQ(ShelfFolder::copyInto(shelf, dropped.filePath(u"missing"_s)).error, ENOENT);
    // `home` contains the shelf, so copying it would mean copying the shelf into itself.
    EXPECT_FALSE(ShelfFolder::copyInto(shelf, home.path()).ok) << "a folder holding the shelf";
    EXPECT_EQ(everything(), QStringList {u"project"_s}) << "refused copies leave nothing behind";
}

TEST_F(ShelfFolderFixture, ListingShowsHiddenFilesButNotOurTemporaryOnes)
{
    ASSERT_TRUE(ShelfFolder::copyInto(shelf, source(u".env"_s)).ok);
    // Built from the prefix ShelfFolder itself exports, so the test follows if that prefix
    // changes. Opening the file for writing is enough to create it.
    QFile temporary(shelf + u"/"_s + QLatin1String(ShelfFolder::kTemporaryPrefix) + u"123"_s);
    ASSERT_TRUE(temporary.open(QIODevice::WriteOnly));
    EXPECT_EQ(names(), QStringList {u".env"_s});
    // A folder that does not exist lists as empty; the listing alone does not tell the two apart.
    EXPECT_TRUE(ShelfFolder::list(home.filePath(u"none"_s)).isEmpty());
}

TEST_F(ShelfFolderFixture, RemovingNeverFollowsLinksNorLeavesTheFolder)
{
    QTemporaryDir outside;
    const QString precious = outside.filePath(u"precious.txt"_s);
    QFile file(precious);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(precious, shelf + u"/link.txt"_s));
    QDir().mkpath(shelf + u"/folder"_s);
    // A link one level down: removing `folder` recursively must delete this link and not descend
    // into the folder it leads to.
    ASSERT_TRUE(QFile::link(outside.path(), shelf + u"/folder/out"_s));

    EXPECT_TRUE(ShelfFolder::remove(shelf, u"link.txt"_s));
    EXPECT_TRUE(ShelfFolder::remove(shelf, u"folder"_s));
    EXPECT_TRUE(QFile::exists(precious));
    EXPECT_TRUE(everything().isEmpty());

    // Only the plain name of an entry is accepted. `../Shelf` leads back to the shelf itself and
    // `..` to its parent, so a removal that just joined the paths could delete far more than one
    // entry.
    for (const QString &name : {u"../Shelf"_s, u"a/b"_s, u".."_s, u""_s})
        EXPECT_FALSE(ShelfFolder::remove(shelf, name)) << name.toStdString();
    EXPECT_TRUE(QDir(shelf).exists());
}

// The shelf folder replaced by a link to another folder: nothing there is listed, written or deleted.
TEST_F(ShelfFolderFixture, ALinkInThePlaceOfTheShelfIsNeverFollowed)
{
    QTemporaryDir elsewhere;
    const QString precious = elsewhere.filePath(u"precious.txt"_s);
    QFile file(precious);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The fixture has already made a real folder here, and a link cannot be created under a name
    // that is taken.
    ASSERT_TRUE(QDir(shelf).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), shelf));

    EXPECT_EQ(ShelfFolder::check(shelf), ENOTDIR) << "a link is not the folder itself";
    EXPECT_TRUE(names().isEmpty());
    // A file of this name does exist behind the link, so `false` means that the link was not
    // followed, not that the name was missing.
    EXPECT_FALSE(ShelfFolder::remove(shelf, u"precious.txt"_s));
    const ShelfFolder::CopyResult copied = ShelfFolder::copyInto(shelf, source(u"a.txt"_s));
    EXPECT_FALSE(copied.ok);
    EXPECT_EQ(copied.error, ENOTDIR);
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList {u"precious.txt"_s});
}

// A link dropped on its own keeps naming what it named: an absolute one stays a link, a relative one
// (which in the shelf would name something else) brings the file it names.
TEST_F(ShelfFolderFixture, ADroppedRelativeLinkBringsTheFileItNames)
{
    source(u"notes.txt"_s, "hello");
    // The target is stored as the bare `notes.txt`, which resolves against the folder holding the
    // link. Moved unchanged into the shelf it would mean `Shelf/notes.txt`, which does not exist.
    ASSERT_TRUE(QFile::link(u"notes.txt"_s, dropped.filePath(u"relative"_s)));
    ASSERT_TRUE(QFile::link(dropped.filePath(u"notes.txt"_s), dropped.filePath(u"absolute"_s)));
    ASSERT_TRUE(QFile::link(u"gone.txt"_s, dropped.filePath(u"dangling"_s)));

    ASSERT_TRUE(ShelfFolder::copyInto(shelf, dropped.filePath(u"relative"_s)).ok);
    const QFileInfo relative(shelf + u"/relative"_s);
    EXPECT_FALSE(relative.isSymLink());
    QFile copy(relative.filePath());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "hello");

    ASSERT_TRUE(ShelfFolder::copyInto(shelf, dropped.filePath(u"absolute"_s)).ok);
    // symLinkTarget() is empty for an ordinary file, so this checks both that the entry is still a
    // link and where it leads.
    EXPECT_EQ(QFileInfo(shelf + u"/absolute"_s).symLinkTarget(), dropped.filePath(u"notes.txt"_s));

    // A relative link has to be resolved to bring its file, so a missing target fails the copy,
    // and the listing below shows that no entry was made for it.
    EXPECT_EQ(ShelfFolder::copyInto(shelf, dropped.filePath(u"dangling"_s)).error, ENOENT);
    EXPECT_EQ(everything(), (QStringList {u"absolute"_s, u"relative"_s}));
}

TEST(ShelfFolderDiskTest, AFileOfManySlicesArrivesWholeByEitherWayOfCopying)
{
    // Past two slices of the copy, and not a whole number of them; every
    // block different, so that a slice written at the wrong offset shows.
    QByteArray content;
    // Grows by whole blocks of 4096 bytes, each holding its own number padded with dots. The loop
    // ends at 5124 blocks, 20987904 bytes, the first size not below 20 MiB plus 12345.
    for (int block = 0; content.size() < (20 << 20) + 12345; ++block)
        content.append(QByteArray::number(block).rightJustified(4096, '.'));
    QTemporaryDir dropped;
    QFile big(dropped.filePath(u"big.bin"_s));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(content);
    big.close();
    ASSERT_TRUE(big.open(QIODevice::ReadWrite));
    // Two days back, so a copy that took the current time instead of the source's is told apart.
    ASSERT_TRUE(
        big.setFileTime(QDateTime::currentDateTimeUtc().addDays(-2), QFileDevice::FileModificationTime));
    big.close();

    QTemporaryDir sameDisk;
    SmallTmpfs otherDisk(64 << 20);
    struct Case
    {
        const char *name;
        QString shelf;
    };
    // A tmpfs that could not be mounted leaves an empty path, and the loop passes over that case
    // alone. GTEST_SKIP would end the whole test and mark it skipped, even with the first case
    // done.
    const Case cases[] = {
        {"the kernel copies within one file system", sameDisk.path()},
        {"read and written onto another kind", otherDisk.mounted() ? otherDisk.path() : QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.shelf.isEmpty()) {
            std::cout << "skipped: cannot mount a small tmpfs here: " << qPrintable(otherDisk.whyNot())
                      << '\n';
            continue;
        }
        const ShelfFolder::CopyResult result = ShelfFolder::copyInto(c.shelf, big.fileName());
        ASSERT_TRUE(result.ok) << std::strerror(result.error);
        QFile copy(c.shelf + u"/big.bin"_s);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would try to print both 20 MiB
        // arrays.
        EXPECT_TRUE(copy.readAll() == content);
        EXPECT_EQ(QFileInfo(copy).lastModified(), QFileInfo(big).lastModified());
    }
}

TEST(ShelfFolderDiskTest, AFullDiskFailsWithNoSpaceAndLeavesNothing)
{
    SmallTmpfs disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << qPrintable(disk.whyNot());
    QTemporaryDir dropped;
    QFile big(dropped.filePath(u"big.bin"_s));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Twice the size of the disk, so the copy must run out of room whatever the file system needs
    // for itself. The source lies outside that disk, so only the copy can fail.
    big.write(QByteArray(512 * 1024, 'b'));
    big.close();
    const QString shelf = disk.path() + u"/Shelf"_s;
    ASSERT_TRUE(QDir().mkpath(shelf));

    const ShelfFolder::CopyResult result = ShelfFolder::copyInto(shelf, big.fileName());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, ENOSPC);
    // Hidden entries are included, so a partly written temporary file would count as something
    // left behind.
    EXPECT_TRUE(QDir(shelf).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
} // namespace brevane
