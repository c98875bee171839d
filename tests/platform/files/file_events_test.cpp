#include "platform/files/file_events.h"
#include "tests/fakes/main_queue_pump.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

namespace brevane {
namespace {

struct Seen
{
    std::atomic<int> changes {0};
    std::atomic<int> replaced {0};
    std::atomic<int> offMainThread {0};
    FileEvents::Handler handler()
    {
        return [this](bool gone) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                ++offMainThread;
            ++(gone ? replaced : changes);
        };
    }
};

// The inotify descriptors this process holds open.
int openInotifyDescriptors()
{
    int count = 0;
    for (const QFileInfo &entry : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System))
        count += entry.symLinkTarget().contains(QLatin1String("inotify")) ? 1 : 0;
    return count;
}

// The threads of this process.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

void append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

class InotifyFileEventsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<FileEvents> events = makeInotifyFileEvents();
    QString file = dir.filePath("db");
    void SetUp() override { append(file, "x"); }
};

TEST_F(InotifyFileEventsTest, ReportsWritesToAFileAndChangesInAFolder)
{
    Seen onFile;
    Seen onFolder;
    auto fileWatch = events->watch(file, onFile.handler());
    auto folderWatch = events->watch(dir.path(), onFolder.handler());
    ASSERT_TRUE(fileWatch && folderWatch);

    append(file, "more");
    EXPECT_TRUE(waitUntil([&] { return onFile.changes > 0 && onFolder.changes > 0; }));
    // One descriptor reports every watch in order: once the folder has told of the new file, every
    // event of the first write has been told too.
    append(dir.filePath("db-wal"), "new file");
    EXPECT_TRUE(waitUntil([&] { return onFolder.changes > 2; }));
    const int before = onFile.changes;
    const int folderBefore = onFolder.changes;
    append(dir.filePath("db-wal"), "more");
    EXPECT_TRUE(waitUntil([&] { return onFolder.changes > folderBefore; }));
    EXPECT_EQ(onFile.changes, before) << "another file of the folder is not the watched file";
    EXPECT_EQ(onFile.replaced + onFolder.replaced, 0);
}

TEST_F(InotifyFileEventsTest, AReplacedFileEndsItsWatchAndANewWatchFollowsTheNewFile)
{
    Seen first;
    auto watch = events->watch(file, first.handler());
    ASSERT_TRUE(watch);
    append(dir.filePath("db.new"), "replacement");
    ASSERT_EQ(std::rename(qPrintable(dir.filePath("db.new")), qPrintable(file)), 0);
    EXPECT_TRUE(waitUntil([&] { return first.replaced > 0; }));

    Seen second;
    auto again = events->watch(file, second.handler());
    ASSERT_TRUE(again);
    append(file, "!");
    EXPECT_TRUE(waitUntil([&] { return second.changes > 0; }));
    watch.reset(); // a dead watch goes quietly
}

TEST_F(InotifyFileEventsTest, AnEndedWatchHearsNothingAndAMissingPathGivesNoWatch)
{
    Seen ended;
    Seen kept;
    auto watch = events->watch(file, ended.handler());
    auto other = events->watch(file, kept.handler()); // the same file twice
    watch.reset();
    append(file, "x");
    EXPECT_TRUE(waitUntil([&] { return kept.changes > 0; }));
    EXPECT_EQ(ended.changes + ended.replaced, 0);

    EXPECT_EQ(events->watch(dir.filePath("missing"), ended.handler()), nullptr);
    other.reset();
    events.reset();
}

// The layer reads on the main thread's event loop: it starts no thread, handlers run on the main
// thread whichever thread made the watch, and a watch that outlives the layer and ends on another
// thread still closes the descriptor, once the main thread's loop has let go of it.
TEST(InotifyFileEventsThreads, NoThreadOfItsOwnAndWatchesFromAnyThreadOutliveTheLayer)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("db");
    append(file, "x");
    drainMainQueue();
    const int descriptorsBefore = openInotifyDescriptors();
    const int threadsBefore = threadCount();
    std::unique_ptr<FileEvents> events = makeInotifyFileEvents();
    EXPECT_EQ(threadCount(), threadsBefore);

    Seen seen;
    std::unique_ptr<FileWatch> watch;
    std::thread([&] { watch = events->watch(file, seen.handler()); }).join();
    ASSERT_TRUE(watch);
    append(file, "more");
    EXPECT_TRUE(waitUntil([&] { return seen.changes > 0; }));
    EXPECT_EQ(seen.offMainThread, 0);

    events.reset();
    append(file, "still watched");
    EXPECT_TRUE(waitUntil([&] { return seen.changes > 1; })) << "a watch outlives the layer's handle";
    std::thread([&] { watch.reset(); }).join();
    drainMainQueue();
    EXPECT_EQ(openInotifyDescriptors(), descriptorsBefore);
}

} // namespace
} // namespace brevane
