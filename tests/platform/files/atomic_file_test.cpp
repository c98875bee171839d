/*
 * Exercises AtomicFile::write against a real file system: it writes, then reads back contents,
 * permission bits and folder listings with plain system calls and Qt, so the results do not rest
 * on the code under test. A successful write returns std::nullopt; a failed one returns a
 * WriteError holding the step it stopped at and an errno, and the failing cases also check that
 * the old data is intact. Folder listings include hidden entries, which is how a leftover
 * temporary file would show. The full-disk test runs on a small mounted tmpfs and is skipped
 * without one, while the flush test swaps in its own folder sync and takes it out again after each
 * write.
 */
#include "platform/files/atomic_file.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/small_tmpfs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace brevane {

namespace AtomicFile {
// Readable failure messages.
void PrintTo(const WriteError &error, std::ostream *out)
{
    *out << "{step " << static_cast<int>(error.step) << ", " << qPrintable(qt_error_string(error.code))
         << '}';
}
} // namespace AtomicFile

namespace {

using Step = AtomicFile::WriteError::Step;
using AtomicFile::FolderMode;
using AtomicFile::WriteError;

// Permission bits of what is at `path` itself (a link is not followed); -1 when nothing is there.
int modeOf(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type but keeps the set-id and sticky bits, so a comparison with 0700
    // also fails when one of those is set.
    return static_cast<int>(info.st_mode & 07777);
}

bool isLink(const QString &path)
{
    // lstat looks at the link itself, so a dangling link counts as a link too; a missing path
    // gives false.
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

QByteArray contents(const QString &path)
{
    // A file that cannot be opened reads as empty, so an empty result alone does not prove that
    // the file exists.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_* needs it. A failed assertion leaves only this helper, and the
// calling test goes on.
void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void symlinkOrFail(const QString &target, const QString &link)
{
    // symlink() does not look at its target, so this also makes the dangling link one case needs.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
        << qPrintable(link);
}

// Everything in `folder`, hidden files included, so a temporary file left
// behind shows.
QStringList entriesOf(const QString &folder)
{
    // QDir::System is what makes dangling links and special files appear. Entries come sorted by
    // name, so tests can compare against a fixed list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class AtomicFileTest : public ::testing::Test
{
protected:
    // Must stay declared before `root`, which is initialized from it. Each test gets a fresh
    // folder, removed with its contents when the fixture is destroyed.
    QTemporaryDir dir;
    const QString root = dir.path();
};

TEST_F(AtomicFileTest, WritesPrivatelyAndReplacesByRename)
{
    // Missing folders come out private, the file too, whatever the umask.
    const mode_t umask = ::umask(0);
    const QString folder = root + QStringLiteral("/a/b");
    const QString path = folder + QStringLiteral("/settings.json");
    // With the umask at 0 the kernel strips nothing from a requested mode, so 0700 and 0600 below
    // must come from the write itself. The umask belongs to the whole process, hence its return to
    // the old value right after the call.
    EXPECT_EQ(AtomicFile::write(path, "first"), std::nullopt);
    ::umask(umask);
    EXPECT_EQ(contents(path), "first");
    EXPECT_EQ(modeOf(root + QStringLiteral("/a")), 0700);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(path), 0600);

    // A second name for the old file: an in-place rewrite would change what it
    // shows, a rename puts a new file under the destination's name instead.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    const QString second = root + QStringLiteral("/second-name");
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(second).constData()), 0);
    // The old file was widened to 0644 just before, so 0600 afterwards shows that the replacement
    // does not inherit the mode of the file it replaces.
    EXPECT_EQ(AtomicFile::write(path, "second, longer"), std::nullopt);
    EXPECT_EQ(contents(path), "second, longer");
    EXPECT_EQ(contents(second), "first");
    EXPECT_EQ(modeOf(path), 0600);

    // An empty content is a whole content too.
    EXPECT_EQ(AtomicFile::write(path, QByteArray()), std::nullopt);
    // A missing file has size 0 here as well; the listing that follows proves the file is there,
    // and that it is alone.
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(entriesOf(folder), QStringList {QStringLiteral("settings.json")});
}

TEST_F(AtomicFileTest, AnExistingFolderKeepsItsModeUnlessItIsToBeMadePrivate)
{
    const QString folder = root + QStringLiteral("/Brevane");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);

    // Without a mode argument an existing folder is left as it is. Only makePrivate, two lines
    // down, tightens 0755 to 0700, and it does so for a folder that was there before the write.
    EXPECT_EQ(AtomicFile::write(folder + QStringLiteral("/x"), "x"), std::nullopt);
    EXPECT_EQ(modeOf(folder), 0755);
    EXPECT_EQ(AtomicFile::write(folder + QStringLiteral("/x"), "x", FolderMode::makePrivate), std::nullopt);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/x")), 0600);
}

TEST_F(AtomicFileTest, FailuresSayWhereTheyStoppedAndLeaveNothingBehind)
{
    const QString folder = root + QStringLiteral("/f");
    // `taken` is a folder with something in it, so a write that cleared the way for its rename
    // would be caught by the check on `inside` at the end.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/taken/inside")));
    put(folder + QStringLiteral("/plain"), "a file where a folder is wanted");

    struct Case
    {
        const char *name;
        QString path;
        WriteError error;
    };
    // The cases stop at different steps. `plain/x.json` needs a folder where a regular file is;
    // `taken` gets as far as the rename, which cannot put a file over a folder; a path ending in a
    // slash names no file at all.
    const Case cases[] = {
        {"the folder is a file", folder + QStringLiteral("/plain/x.json"), {Step::folder, ENOTDIR}},
        {"a folder holds the name", folder + QStringLiteral("/taken"), {Step::rename, EISDIR}},
        {"no file name", folder + QStringLiteral("/"), {Step::target, EISDIR}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The result is an optional, so an unexpected success is unequal to the error and fails
        // too. Step and errno must both match.
        EXPECT_EQ(AtomicFile::write(c.path, "new"), c.error);
        EXPECT_EQ(entriesOf(folder), (QStringList {QStringLiteral("plain"), QStringLiteral("taken")}));
    }
    EXPECT_EQ(contents(folder + QStringLiteral("/plain")), "a file where a folder is wanted");
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/taken/inside")).isDir());
}

TEST_F(AtomicFileTest, LinksAreNeverWrittenThrough)
{
    // What a link could point a write at: a file of someone else's, and a
    // folder where a new file would land.
    const QString elsewhere = root + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString victim = elsewhere + QStringLiteral("/victim");
    put(victim, "precious");
    const QString home = root + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home));

    struct Case
    {
        const char *name;
        QString link; // made before the write, pointing at `target`
        QString target;
        QString path; // what is written
        WriteError error;
        QString description;
    };
    const QString file = QStringLiteral("it is a symbolic link, which Brevane does not write through");
    const QString folder =
        QStringLiteral("its folder is a symbolic link, which Brevane does not write through");
    // The first two cases put the link at the file name, the last two at its folder.
    // `Brevane/victim` would replace an existing file if the link were followed, and
    // `Private/new.json` would add one.
    const Case cases[] = {
        {"a link at the file", home + QStringLiteral("/a.json"), victim, home + QStringLiteral("/a.json"),
            {Step::target, ELOOP}, file},
        {"a dangling link at the file", home + QStringLiteral("/b.json"),
            elsewhere + QStringLiteral("/would-be-created"), home + QStringLiteral("/b.json"),
            {Step::target, ELOOP}, file},
        {"a link at the folder", home + QStringLiteral("/Brevane"), elsewhere,
            home + QStringLiteral("/Brevane/victim"), {Step::folder, ELOOP}, folder},
        {"a link at the folder to be made private", home + QStringLiteral("/Private"), elsewhere,
            home + QStringLiteral("/Private/new.json"), {Step::folder, ELOOP}, folder},
    };
    // Set to a known 0755 so that a makePrivate applied through the link would show up as 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0755), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        symlinkOrFail(c.target, c.link);
        // The mode is chosen by the link's name: only the case whose link ends in "Private" asks
        // for a private folder. Renaming that link would silently turn it into a second `keep`
        // case.
        const FolderMode mode =
            c.link.endsWith(QStringLiteral("Private")) ? FolderMode::makePrivate : FolderMode::keep;
        const std::optional<WriteError> error = AtomicFile::write(c.path, "attacker's choice", mode);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(error ? error->description() : QString(), c.description);
        EXPECT_TRUE(isLink(c.link));
        EXPECT_EQ(contents(victim), "precious");
        // Also covers the dangling link: had it been followed, `would-be-created` would now be
        // listed here.
        EXPECT_EQ(entriesOf(elsewhere), QStringList {QStringLiteral("victim")});
        EXPECT_EQ(modeOf(elsewhere), 0755);
    }
    EXPECT_EQ(entriesOf(home).size(), 4); // the links and nothing else
}

TEST_F(AtomicFileTest, AFullDiskKeepsTheWholeOldFile)
{
    SmallTmpfs disk(256 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << qPrintable(disk.whyNot());
    const QString folder = disk.path() + QStringLiteral("/Brevane");
    const QString path = folder + QStringLiteral("/history.json");
    const QByteArray old(10000, 'o');
    // Written while there is still room, so the failures below have a complete earlier version to
    // preserve.
    ASSERT_EQ(AtomicFile::write(path, old), std::nullopt);

    ASSERT_TRUE(disk.fill());
    // tmpfs hands out whole pages, so on a full disk even a single byte finds no room; 20000 bytes
    // needs several pages and is larger than the old file.
    for (const qsizetype size : {qsizetype(1), qsizetype(20000)}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(AtomicFile::write(path, QByteArray(size, 'n')), (WriteError {Step::write, ENOSPC}));
        EXPECT_EQ(contents(path), old);
        EXPECT_EQ(entriesOf(folder), QStringList {QStringLiteral("history.json")});
    }

    disk.drain();
    // The same destination takes a 20000-byte write once there is room, so the earlier failures
    // left nothing that blocks a later save.
    EXPECT_EQ(AtomicFile::write(path, QByteArray(20000, 'n')), std::nullopt);
    EXPECT_EQ(contents(path), QByteArray(20000, 'n'));
}

TEST_F(AtomicFileTest, ASaveWhoseFolderCannotBeFlushedIsStillASave)
{
    struct Case
    {
        const char *name;
        // Past the end of the list the answer is 0. For {EIO, 0} a second try would succeed, so
        // `calls` staying at 1 is what shows that no retry was made.
        QList<int> errors; // what each folder flush says, in turn; 0 is success
        int calls;
        bool noted; // the log says the save may not survive a power loss
    };
    const Case cases[] = {
        {"flushed", {0}, 1, false},
        {"interrupted once, then flushed", {EINTR, 0}, 2, false},
        // Tried once only: a second fsync after a write-back error can succeed without the data on disk.
        {"an I/O error", {EIO, 0}, 1, true},
        {"a file system that cannot flush folders", {EINVAL}, 1, false},
    };
    const QString path = root + QStringLiteral("/Brevane/defaults.json");
    ASSERT_EQ(AtomicFile::write(path, "old"), std::nullopt);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        // Stands in for the folder flush and keeps fsync's contract: 0 for success, or -1 with
        // errno set. With {EINTR, 0} the first call fails, the second succeeds, and `calls` ends
        // at 2.
        AtomicFile::setFolderSyncForTesting([&](int) {
            const int error = c.errors.value(calls++, 0);
            errno = error;
            return error == 0 ? 0 : -1;
        });
        LogCapture log;
        // The bytes differ from case to case, so reading them back cannot be satisfied by what an
        // earlier case saved.
        const QByteArray bytes = QByteArray("new: ") + c.name;
        EXPECT_EQ(AtomicFile::write(path, bytes), std::nullopt);
        // The hook captures `calls` and `c` by reference, so it has to be removed before this turn
        // of the loop ends.
        AtomicFile::setFolderSyncForTesting({});
        EXPECT_EQ(contents(path), bytes);
        EXPECT_EQ(calls, c.calls);
        // Built with EIO for every case, but expected only where `noted` is set; otherwise the log
        // must be empty, as it must for EINVAL.
        const QString line = QStringLiteral("Brevane: saved ") + path
            + QStringLiteral(", but its folder could not be flushed to disk (") + qt_error_string(EIO)
            + QStringLiteral(
                "); a power loss before the system writes it could bring back the previous version");
        EXPECT_EQ(log.lines(), c.noted ? QStringList {line} : QStringList())
            << qPrintable(log.lines().join('\n'));
        EXPECT_EQ(
            entriesOf(root + QStringLiteral("/Brevane")), QStringList {QStringLiteral("defaults.json")});
    }
}

} // namespace
} // namespace brevane
