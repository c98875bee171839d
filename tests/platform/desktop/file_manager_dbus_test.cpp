/*
 * Checks that a request to show files reaches a file manager over D-Bus, and that the folders
 * around them open through the URL opener when it fails or is absent. The fixture starts a bus,
 * puts a stub file manager on it through a second connection, and hands the class under test a
 * recording opener. The stub keeps what it was asked and the opener keeps what was opened, so a
 * test compares the two. Replies come asynchronously, so each test waits on the answered count
 * before reading either record.
 */
#include "platform/desktop/file_manager_dbus.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/mock_system_bus.h"
#include "tests/fakes/recording_url_opener.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// A file manager on the bus: keeps the arguments of every ShowItems call and
// answers each with nothing, or with an error when told to.
class StubFileManager : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }

    // Returning false leaves the message to Qt as not handled, so a call to another interface or
    // method is never recorded.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != QLatin1String(FileManagerDBus::kInterface)
            || message.member() != u"ShowItems"_s)
            return false;
        calls.append(message.arguments());
        // A virtual object has to send its reply itself; returning true only marks the call as
        // handled. A copy of a QDBusConnection refers to the same connection, so the reply leaves
        // where the call came in.
        QDBusConnection(connection)
            .send(failing ? message.createErrorReply(u"org.freedesktop.DBus.Error.Failed"_s, u"no window"_s)
                          : message.createReply());
        return true;
    }

    // One entry for each ShowItems call, holding its arguments in order: the file URIs at index 0,
    // the startup id at index 1.
    QList<QVariantList> calls;
    bool failing = false;
};

class FileManagerDBusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping or failing in SetUp() keeps the test body from running, but TearDown() still
        // runs.
        if (const QString missing = MockSystemBus::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        ASSERT_TRUE(bus.start());
    }

    // Puts the stub file manager on the bus, on a connection of its own.
    void serve()
    {
        QDBusConnection server = QDBusConnection::connectToBus(bus.address(), u"file-manager-stub"_s);
        // The object is registered before the service name is claimed, so whoever finds the name
        // also finds the object behind it.
        ASSERT_TRUE(server.registerVirtualObject(QLatin1String(FileManagerDBus::kPath), &stub));
        ASSERT_TRUE(server.registerService(QLatin1String(FileManagerDBus::kService)));
    }

    // Qt keeps named connections for the whole process, and connectToBus() returns an existing one
    // of the same name. Dropping it here gives the next test a connection to its own bus, and
    // detaches the stub before it is destroyed.
    void TearDown() override { QDBusConnection::disconnectFromBus(u"file-manager-stub"_s); }

    MockSystemBus bus;
    StubFileManager stub;
    RecordingUrlOpener opener;
};

TEST_F(FileManagerDBusTest, TheFileManagerShowsTheFilesOrElseTheirFoldersOpen)
{
    const QUrl report = QUrl::fromLocalFile(u"/home/ada/Shelf/report 2.pdf"_s);
    const QUrl notes = QUrl::fromLocalFile(u"/home/ada/Shelf/notes"_s);
    const QUrl elsewhere = QUrl::fromLocalFile(u"/tmp/plan.txt"_s);
    const QUrl web(u"https://example.com/page"_s);
    const QUrl shelf = QUrl::fromLocalFile(u"/home/ada/Shelf"_s);
    enum class Peer { answers, fails, absent };
    struct Case
    {
        const char *name;
        Peer peer;
        QList<QUrl> files;
        // The URIs the stub should receive, percent-encoded: "report 2.pdf" arrives as
        // "report%202.pdf".
        QStringList shown;
        // The folders expected at the opener, in this order. Three files in two folders give two
        // entries, as report and notes share Shelf.
        QList<QUrl> opened;
    };
    const Case cases[] = {
        {"the file manager takes the files, web links left out", Peer::answers, {report, web, notes},
            {u"file:///home/ada/Shelf/report%202.pdf"_s, u"file:///home/ada/Shelf/notes"_s}, {}},
        {"it answers with an error: each folder opens once", Peer::fails, {report, notes, elsewhere},
            {u"file:///home/ada/Shelf/report%202.pdf"_s, u"file:///home/ada/Shelf/notes"_s,
                u"file:///tmp/plan.txt"_s},
            {shelf, QUrl::fromLocalFile(u"/tmp"_s)}},
        {"no file manager on the bus: the folder opens", Peer::absent, {report}, {}, {shelf}},
    };
    bool serving = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first row connects the stub, the second reuses it, and the third disconnects it,
        // which gives up the service name.
        if (c.peer != Peer::absent && !serving) {
            serve();
            serving = true;
        } else if (c.peer == Peer::absent && serving) {
            QDBusConnection::disconnectFromBus(u"file-manager-stub"_s);
            serving = false;
        }
        stub.failing = c.peer == Peer::fails;
        stub.calls.clear();
        opener.clear();
        // A new object for each row, so its answered count starts afresh and reaches 1 with this
        // row's single call.
        FileManagerDBus fileManager(bus.connection(), opener);
        fileManager.showItems(c.files);
        ASSERT_TRUE(waitUntil([&] { return fileManager.answeredForTesting() == 1; }, 60000));
        if (c.peer == Peer::absent) {
            EXPECT_TRUE(stub.calls.isEmpty());
        } else {
            ASSERT_EQ(stub.calls.size(), 1);
            EXPECT_EQ(stub.calls.first().value(0).toStringList(), c.shown);
            EXPECT_EQ(stub.calls.first().value(1).toString(), QString()) << "no startup id";
        }
        EXPECT_EQ(opener.opened(), c.opened);
    }
}

TEST_F(FileManagerDBusTest, NothingLocalAsksNothing)
{
    serve();
    FileManagerDBus fileManager(bus.connection(), opener);
    fileManager.showItems({QUrl(u"https://example.com/page"_s), QUrl(u"mailto:ada@example.com"_s)});
    fileManager.showItems({});
    // Answers come in the order of the calls: once this one is answered, any
    // call made above would have been too.
    fileManager.showItems({QUrl::fromLocalFile(u"/home/ada/Shelf/notes"_s)});
    // Waiting for more than 0 rather than exactly 1 lets a surplus answer show up in the check
    // below instead of as a timeout.
    ASSERT_TRUE(waitUntil([&] { return fileManager.answeredForTesting() > 0; }, 60000));
    EXPECT_EQ(fileManager.answeredForTesting(), 1);
    EXPECT_EQ(stub.calls.size(), 1);
    EXPECT_TRUE(opener.opened().isEmpty());
}

} // namespace
} // namespace brevane
