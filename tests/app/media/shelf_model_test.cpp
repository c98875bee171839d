/*
 * Drives the shelf from a drop to the finished tile. Drops enter through add(), the copying runs
 * on a SerialQueue given to start(), and the results come back on the main queue, so the tests
 * wait with waitUntil before they read items(), pending() or the callbacks. Time is moved by hand
 * through ManualScheduler, which makes the 0.4 s delay of a pending row exact. Tests that need
 * just the displayed state skip start() and feed the model with setPending and setItems. The last
 * tests load the QML section over the same model and read its visible items and menu.
 */
#include "app/base/app_context.h"
#include "app/base/icon_theme.h"
#include "app/base/keychain.h"
#include "app/cards/activity_model.h"
#include "app/cards/cards_feature.h"
#include "app/media/media_feature.h"
#include "app/media/shelf_model.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/files/file_events.h"
#include "platform/notifications/notification_center.h"
#include "platform/paths/paths.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/qml_test_engine.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/test_child.h"
#include "tests/fakes/x11_session.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QQuickItem>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <utility>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// Returns the path so that a call can sit inside QUrl::fromLocalFile. A failed open is reported by
// EXPECT_TRUE, which does not stop the caller. The file is closed on return, so its content is
// flushed before another reader or a lease comes to it.
QString writeFile(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

QStringList namesOf(const ShelfModel &shelf)
{
    QStringList names;
    for (const ShelfItem &item : shelf.items())
        names.append(QFileInfo(item.id()).fileName());
    // Sorting frees the comparisons from the order in which copies finish. It goes by character
    // code, so "report 2.pdf" comes before "report.pdf": a space is lower than a dot.
    names.sort();
    return names;
}

// Member order matters: folder is computed from home, so home is declared first, and shelf comes
// after the scheduler and both directories so that it is destroyed before them.
struct ShelfModelFixture : ::testing::Test
{
    ShelfModelFixture()
    {
        // One string per report, "names | reason", lets a test compare both the number of reports
        // and their text in one list. It is set before start() so that no report can come too
        // early for it.
        shelf.onCopyFailed = [this](const QString &names, const QString &reason) {
            failures.append(names + u" | "_s + reason);
        };
        // The shelf takes over the queue but just refers to the scheduler. No file events are
        // passed here; the test of changes made elsewhere passes its own.
        shelf.start(scheduler, std::make_unique<SerialQueue>(u"shelf-test"_s), folder);
    }

    QTemporaryDir home;
    QTemporaryDir dropped;
    QString folder = home.filePath(u"Shelf"_s);
    ManualScheduler scheduler;
    ShelfModel shelf;
    QStringList failures;
};

// Tiles show the file's own type: named by its extension (never by opening it), a folder as a folder.
// Other programs put files into the shelf folder, and take them out, while the shelf runs: it
// follows the folder, not only its own copies.
TEST(ShelfModelFollowingItsFolder, FilesPutInOrTakenOutElsewhereShowWithoutARestart)
{
    QTemporaryDir home;
    const QString folder = home.filePath(u"Shelf"_s);
    ManualScheduler scheduler;
    // The test keeps ownership and hands start() a raw pointer, so this is declared before the
    // shelf and outlives it.
    const std::unique_ptr<FileEvents> events = makeInotifyFileEvents();
    ShelfModel shelf;
    shelf.start(scheduler, std::make_unique<SerialQueue>(u"shelf-test"_s), folder, events.get());
    // The steps below rename into this folder and call mkdir in it, and both fail while it does
    // not exist.
    ASSERT_TRUE(waitUntil([&] { return QDir(folder).exists(); }));
    drainMainQueue();
    // Compares the whole list of names, so an extra entry fails as surely as a lacking one. The
    // limit is 60 s, so a slow machine delays the test instead of failing it; the wait ends as
    // soon as the lists match.
    const auto shows = [&](const QStringList &names) {
        return waitUntil([&] { return namesOf(shelf) == names; }, 60000);
    };
    ASSERT_TRUE(shows({}));

    // act tells whether the file operation itself worked, apart from what the shelf makes of it.
    // shown is the full list expected afterwards, in the order namesOf sorts it, not the
    // difference from the step before.
    struct Step
    {
        const char *what;
        std::function<bool()> act;
        QStringList shown;
    };
    const QString elsewhere = home.filePath(u"notes.txt"_s);
    writeFile(elsewhere);
    // The steps build on one another and cannot be reordered freely. notes.txt is moved in by the
    // second and out again by the last, and QFile::rename refuses an existing target, so the last
    // works because the second left the old path free.
    const Step steps[] = {
        {"a file written there", [&] { return !writeFile(folder + u"/report.pdf"_s).isEmpty(); },
            {u"report.pdf"_s}},
        {"a file moved in", [&] { return QFile::rename(elsewhere, folder + u"/notes.txt"_s); },
            {u"notes.txt"_s, u"report.pdf"_s}},
        {"a folder made there", [&] { return QDir(folder).mkdir(u"photos"_s); },
            {u"notes.txt"_s, u"photos"_s, u"report.pdf"_s}},
        {"a file deleted", [&] { return QFile::remove(folder + u"/report.pdf"_s); },
            {u"notes.txt"_s, u"photos"_s}},
        {"a file moved out", [&] { return QFile::rename(folder + u"/notes.txt"_s, elsewhere); },
            {u"photos"_s}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // A failed file operation ends the test, since the later steps need its result; a shelf
        // that shows the wrong names is recorded and the loop goes on.
        ASSERT_TRUE(step.act());
        EXPECT_TRUE(shows(step.shown)) << namesOf(shelf).join(u", "_s).toStdString();
    }
}

TEST_F(ShelfModelFixture, EachFileIsTypedByItsNameAndAFolderAsAFolder)
{
    const QString pdf = writeFile(dropped.filePath(u"report.pdf"_s));
    const QString notes = writeFile(dropped.filePath(u"notes/todo.txt"_s));
    const QString plain = writeFile(dropped.filePath(u"blob"_s));
    shelf.add(
        {QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(QFileInfo(notes).path()), QUrl::fromLocalFile(plain)});
    ASSERT_TRUE(waitUntil([&] { return shelf.items().size() == 3; }));
    // Keyed by file name, so the order of the items does not matter. The files all hold the single
    // byte "x", so application/pdf can come from the extension alone, and blob, which has none,
    // falls back to application/octet-stream.
    QMap<QString, QString> types;
    for (const ShelfItem &item : shelf.items())
        types.insert(QFileInfo(item.url.toLocalFile()).fileName(), item.mimeType);
    EXPECT_EQ(types,
        (QMap<QString, QString> {{u"report.pdf"_s, u"application/pdf"_s}, {u"notes"_s, u"inode/directory"_s},
            {u"blob"_s, u"application/octet-stream"_s}}));
}

// Under a window manager without a desktop environment, as a person runs openbox alone, Qt names no
// icon theme of the desktop's: the tiles still draw each file type with its own icon, from an installed
// theme that has them.
TEST_F(ShelfModelFixture, TilesDrawEachFileTypeWithItsOwnIconUnderABareWindowManager)
{
    // The test runs twice. The first pass checks the tools, starts a display and runs this same
    // test again in a child process, then returns; the child skips this block and does the real
    // checks. A new process is needed because Qt picks its platform plugin when the application
    // object is created.
    if (!isTestChild()) {
        if (const QString missing = X11Session::missingTool({u"Xvfb"_s, u"openbox"_s}); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        if (!QFileInfo::exists(u"/usr/share/icons/Adwaita/index.theme"_s))
            GTEST_SKIP() << "no icon theme with file types is installed";
        X11Session session;
        ASSERT_TRUE(session.start()) << session.startFailure().toStdString();
        QProcessEnvironment environment = session.environment();
        // Qt chooses its desktop integration, and with it an icon theme, from variables like
        // these. Values inherited from the session running the tests would undo the bare window
        // manager.
        for (const QString &desktop : {u"XDG_CURRENT_DESKTOP"_s, u"XDG_SESSION_DESKTOP"_s,
                 u"DESKTOP_SESSION"_s, u"KDE_FULL_SESSION"_s, u"GNOME_DESKTOP_SESSION_ID"_s})
            environment.remove(desktop);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        runCurrentTestInAChild(environment, X11Session::kStartWaitMs);
        return;
    }
    // Read before the tiles are fetched, and used just to explain a failure below.
    const QString desktopTheme = QIcon::themeName();
    for (const char *name : {"notes.txt", "photo.png", "report.pdf", "tune.ogg"})
        writeFile(dropped.filePath(QString::fromLatin1(name)));
    // The fifth entry beside the four files; the listing below takes in folders too, hence the
    // wait for 5 items.
    QDir().mkpath(dropped.filePath(u"folder"_s));
    QList<QUrl> urls;
    for (const QString &name : QDir(dropped.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries))
        urls.append(QUrl::fromLocalFile(dropped.filePath(name)));
    shelf.add(urls);
    ASSERT_TRUE(waitUntil([&] { return shelf.items().size() == 5; }));

    // The property gives the tiles as QML receives them, as maps with an icon image and a name,
    // whereas items() returns the plain structs.
    const QVariantList tiles = shelf.property("items").toList();
    EXPECT_EQ(QIcon::themeName(), u"Adwaita"_s)
        << "the bare desktop's theme was " << desktopTheme.toStdString();
    QList<QImage> icons;
    for (const QVariant &tile : tiles) {
        const QImage icon = tile.toMap().value(u"icon"_s).value<QImage>();
        EXPECT_FALSE(icon.isNull()) << tile.toMap().value(u"name"_s).toString().toStdString();
        // QImage compares pixels, so the five icons must differ pairwise. Two types that fell back
        // to one generic icon would fail here, even though neither icon is null.
        EXPECT_FALSE(icons.contains(icon))
            << tile.toMap().value(u"name"_s).toString().toStdString() << " looks like another type's tile";
        icons.append(icon);
    }
}

// A desktop's own icon theme that draws file types is the one used, whatever is installed besides.
TEST(IconThemeTest, ADesktopThemeWithFileTypesIsKept)
{
    const QTemporaryDir themes;
    // The smallest theme that still draws a file type: an index naming one directory of fixed 16
    // pixel icons, to which a single text-x-generic image is added below.
    writeFile(themes.filePath(u"Desk/index.theme"_s),
        "[Icon Theme]\nName=Desk\nDirectories=mimetypes\n\n[mimetypes]\nSize=16\nType=Fixed\n");
    QImage square(16, 16, QImage::Format_ARGB32);
    square.fill(Qt::red);
    // QImage::save does not create folders, and writeFile made just "Desk".
    ASSERT_TRUE(QDir().mkpath(themes.filePath(u"Desk/mimetypes"_s)));
    ASSERT_TRUE(square.save(themes.filePath(u"Desk/mimetypes/text-x-generic.png"_s)));
    // Search paths and theme name belong to the whole process, so they are saved here and put back
    // at the end. The checks in between use EXPECT, which lets the test reach the restoring lines
    // after a failure.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    // The system's icon folder stays on the path so that other installed themes are there to be
    // picked; Desk has to win against them.
    QIcon::setThemeSearchPaths({themes.path(), u"/usr/share/icons"_s});
    QIcon::setThemeName(u"Desk"_s);
    EXPECT_EQ(IconTheme::ensureFileTypeIcons(), u"Desk"_s);
    EXPECT_EQ(QIcon::themeName(), u"Desk"_s);
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(theme);
}

// A download's tile says how far it is, to a screen reader and in its tooltip.
TEST(ShelfModelTest, APendingTileNamesItsPercentOnceKnown)
{
    // Never started: the rows come straight from setPending, so no folder, queue or clock is
    // needed.
    ShelfModel shelf;
    const QUuid id = QUuid::createUuid();
    struct Case
    {
        bool downloading;
        std::optional<double> fraction;
        QString accessibleName;
        QString toolTip;
    };
    // 0.427 is 42.7 percent and must read 42%, so the figure is cut off, not rounded up to 43.
    // While the fraction is unknown, a download differs from a plain copy in the accessible name
    // but not in the tooltip.
    const Case cases[] = {
        {false, std::nullopt, u"big.iso, adding to the shelf"_s, u"Adding big.iso to the shelf"_s},
        {true, std::nullopt, u"big.iso, downloading"_s, u"Adding big.iso to the shelf"_s},
        {true, 0.427, u"big.iso, downloading, 42%"_s, u"Adding big.iso to the shelf, 42% downloaded"_s},
    };
    for (const Case &c : cases) {
        shelf.setPending({{id, u"big.iso"_s, u"/tmp/big.iso"_s, c.downloading, c.fraction}});
        // On an empty list value(0) gives an invalid variant and then an empty map, so a lacking
        // row shows up as a failed text comparison and not as a crash.
        const QVariantMap tile = shelf.property("pending").toList().value(0).toMap();
        EXPECT_EQ(tile.value(u"accessibleName"_s).toString(), c.accessibleName);
        EXPECT_EQ(tile.value(u"toolTip"_s).toString(), c.toolTip);
    }
}

TEST_F(ShelfModelFixture, OneFailureReportPerDropNamingOnlyTheFailedFiles)
{
    const QString good = writeFile(dropped.filePath(u"report.pdf"_s));
    const QString missing = dropped.filePath(u"gone.txt"_s);
    const QString alsoMissing = dropped.filePath(u"lost.txt"_s);
    // One drop mixes two missing files, a web link and a good file. The missing ones are joined
    // into one report, the good one is still copied, and the link is neither copied nor named as
    // failed.
    shelf.add({QUrl::fromLocalFile(missing), QUrl(u"https://example.com/a"_s), QUrl::fromLocalFile(good),
        QUrl::fromLocalFile(alsoMissing)});
    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }));
    // The wait above ends at the first report; draining the queue lets a second one that is
    // already posted arrive before the list is compared.
    drainMainQueue();
    EXPECT_EQ(failures,
        QStringList {u"gone.txt, lost.txt | The file moved or was deleted before Brevane could copy it."_s});
    EXPECT_EQ(namesOf(shelf), QStringList {u"report.pdf"_s});

    // The same file again, while its name is taken in the shelf: the new copy gets the name
    // "report 2.pdf" and the first one stays.
    shelf.add({QUrl::fromLocalFile(good)});
    ASSERT_TRUE(waitUntil([&] { return shelf.items().size() == 2; }));
    EXPECT_EQ(namesOf(shelf), (QStringList {u"report 2.pdf"_s, u"report.pdf"_s}));
    // A copy that ended before 0.4 s never showed a row.
    scheduler.advance(1);
    drainMainQueue();
    EXPECT_TRUE(shelf.pending().isEmpty());
    EXPECT_EQ(failures.size(), 1);
}

TEST_F(ShelfModelFixture, RemovingALinkKeepsItsTargetAndOnlyShelfEntriesGo)
{
    const QString target = writeFile(dropped.filePath(u"target.txt"_s), "keep me");
    ASSERT_TRUE(QFile::link(target, dropped.filePath(u"link.txt"_s)));
    const QString outsider = writeFile(dropped.filePath(u"outsider.txt"_s));
    // The hidden file has to appear as well, so the shelf cannot leave dot files out when it lists
    // its folder.
    shelf.add({QUrl::fromLocalFile(dropped.filePath(u"link.txt"_s)),
        QUrl::fromLocalFile(writeFile(dropped.filePath(u".hidden"_s)))});
    ASSERT_TRUE(waitUntil([&] { return shelf.items().size() == 2; }));
    // The entry is itself a link, not a copy of the text it leads to, which is what makes the
    // removal below delicate.
    EXPECT_TRUE(QFileInfo(folder + u"/link.txt"_s).isSymLink());

    // This must delete the link in the folder; following it would take target.txt away from the
    // person who dropped it.
    shelf.remove(QUrl::fromLocalFile(folder + u"/link.txt"_s));
    shelf.remove(QUrl::fromLocalFile(outsider));
    shelf.remove(
        QUrl::fromLocalFile(folder + u"/../"_s + QFileInfo(dropped.path()).fileName() + u"/outsider.txt"_s));
    ASSERT_TRUE(waitUntil([&] { return shelf.items().size() == 1; }));
    EXPECT_EQ(namesOf(shelf), QStringList {u".hidden"_s});
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_TRUE(QFile::exists(outsider));

    shelf.clear();
    ASSERT_TRUE(waitUntil([&] { return shelf.items().isEmpty(); }));
    // The folder is read from disk, since an empty model alone would not prove the files gone.
    // Without QDir::Hidden a leftover .hidden would go unnoticed.
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(ShelfModelFixture, OnlyShelfEntriesAreShownInTheFileManager)
{
    QList<QUrl> shown;
    shelf.onShowInFileManager = [&](const QUrl &file) { shown.append(file); };
    // No file is written at this path, so the decision has to rest on the path alone and not on
    // whether the file exists.
    const QUrl entry = QUrl::fromLocalFile(folder + u"/report.pdf"_s);
    struct Case
    {
        const char *name;
        QUrl url;
        bool shown;
    };
    // The way out of the folder starts with the folder's own path as text, so a plain prefix
    // comparison would let it through; the path has to be resolved first. The folder itself is not
    // one of its entries and is refused too.
    const Case cases[] = {
        {"a shelf entry", entry, true},
        {"a file elsewhere", QUrl::fromLocalFile(dropped.filePath(u"report.pdf"_s)), false},
        {"a way out of the folder", QUrl::fromLocalFile(folder + u"/../report.pdf"_s), false},
        {"the folder itself", QUrl::fromLocalFile(folder), false},
        {"a web link", QUrl(u"https://example.com/report.pdf"_s), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The list is shared by the cases, so an earlier case's URL must not count for the next.
        shown.clear();
        shelf.showInFileManager(c.url);
        EXPECT_EQ(shown, c.shown ? QList<QUrl> {entry} : QList<QUrl> {});
    }
}

// Holds every opening of a file of ours until released: a write lease makes
// the kernel keep another open() of the file waiting for the holder.
class HeldFile
{
public:
    // A write lease is granted just while nobody else has the file open, so whoever wrote the file
    // must have closed it. Reading access is enough to take the lease.
    explicit HeldFile(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
        // The kernel tells the holder of a wanted lease by SIGIO, whose default ends the process.
        m_previous = std::signal(SIGIO, SIG_IGN);
        // Taken after SIGIO is ignored, so a request that arrives at once cannot end the process.
        // If the open failed, fcntl is not called and held() stays false.
        m_held = m_fd >= 0 && ::fcntl(m_fd, F_SETLEASE, F_WRLCK) == 0;
    }
    ~HeldFile()
    {
        // The order matters: the lease goes first, then the descriptor, and the old SIGIO handler
        // returns last, when no lease is left that could raise the signal.
        release();
        if (m_fd >= 0)
            ::close(m_fd);
        std::signal(SIGIO, m_previous);
    }
    // A copy would close the same descriptor and restore the signal handler a second time.
    Q_DISABLE_COPY_MOVE(HeldFile)

    [[nodiscard]] bool held() const { return m_held; }
    // Can be called again without effect: the exchange clears m_held, so the destructor does
    // nothing more after a test has released the lease itself.
    void release()
    {
        if (std::exchange(m_held, false))
            ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
    }

private:
    // Stays -1 when the file could not be opened; the destructor then has nothing to close.
    int m_fd = -1;
    bool m_held = false;
    // The SIGIO handler in force before this object, kept for the destructor to put back.
    void (*m_previous)(int) = SIG_DFL;
};

TEST_F(ShelfModelFixture, ASlowCopyShowsItsPendingRowUntilItEnds)
{
    // 65536 bytes; the size is compared at the end to show that the whole file arrived after the
    // wait.
    const QString source = writeFile(dropped.filePath(u"big.iso"_s), QByteArray(1 << 16, 'i'));
    HeldFile hold(source);
    if (!hold.held())
        GTEST_SKIP() << "the file system refuses leases: " << std::strerror(errno);
    shelf.add({QUrl::fromLocalFile(source)});
    // The row's timer is set as the copy begins, and the copy then waits on the lease.
    ASSERT_TRUE(waitUntil([&] { return scheduler.pendingCount() == 1; }));
    // 0.3 s is short of the 0.4 s limit, and the 0.2 s added next brings the clock to 0.5 s, past
    // it.
    scheduler.advance(0.3);
    EXPECT_TRUE(shelf.pending().isEmpty()) << "not before 0.4 s";
    scheduler.advance(0.2);
    ASSERT_EQ(shelf.pending().size(), 1);
    EXPECT_EQ(shelf.pending()[0].name, u"big.iso"_s);
    EXPECT_EQ(shelf.pending()[0].sourcePath, source);
    // A local copy is not a download and has no known fraction, so its row shows no percentage.
    EXPECT_FALSE(shelf.pending()[0].downloading);
    EXPECT_FALSE(shelf.pending()[0].fraction);
    // The half-made copy must not appear as an item beside its own pending row.
    EXPECT_TRUE(shelf.items().isEmpty());

    // The copy's waiting open() goes through now. Once its pending row is gone, the finished item
    // must be there already, with no further wait.
    hold.release();
    ASSERT_TRUE(waitUntil([&] { return shelf.pending().isEmpty(); }));
    EXPECT_EQ(namesOf(shelf), QStringList {u"big.iso"_s});
    EXPECT_EQ(QFileInfo(folder + u"/big.iso"_s).size(), 1 << 16);
    EXPECT_TRUE(failures.isEmpty());
}

TEST(ShelfFeatureTest, AFailedDropBecomesTheShelfCard)
{
    TempHome home;
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(u"defaults.json"_s));
    ManualScheduler scheduler;
    NotificationCenter notifications;
    AppContext context(scheduler, defaults, notifications);
    context.keychain = std::make_unique<Keychain>(std::make_shared<FakeSecretStore>());
    CardsFeature cards(context);
    MediaFeature media(context, cards);
    // Collects the cards as the model records them; the token is kept in a variable until the test
    // ends.
    QList<ActivityItem> posted;
    ObserverToken recording =
        cards.model().recorded.add([&](const ActivityItem &card, bool) { posted.append(card); });
    // Runs the one launch step that ties the shelf's failures to the cards and leaves the others
    // out. If no step had this name, nothing would be posted and the wait below would fail.
    for (const LaunchStep &step : media.launchSteps()) {
        if (step.name == u"shelfCopyFailedHook"_s)
            step.run();
    }

    media.shelf().add({QUrl::fromLocalFile(dir.filePath(u"missing.pdf"_s))});
    ASSERT_TRUE(waitUntil([&] { return !posted.isEmpty(); }));
    EXPECT_EQ(posted[0].title, u"That file didn't reach the shelf"_s);
    EXPECT_EQ(posted[0].message,
        u"missing.pdf couldn't be copied. The file moved or was deleted before Brevane could copy it."_s);
    EXPECT_EQ(posted[0].symbol, u"exclamationmark.triangle.fill"_s);
    EXPECT_EQ(posted[0].duration, 6);
    // The test names no folder, so this checks the feature's own choice, which exists even though
    // the sole copy failed.
    EXPECT_TRUE(QDir(Paths::applicationSupport() + u"/Shelf"_s).exists());
}

// The section gets its model through the "shelf" value passed to load, so each test can supply its
// own.
const QByteArray kSection = R"(
import QtQuick
import Brevane
ShelfSection {}
)";

// Searches depth first through the visual children, and the first match wins. findChild follows
// QObject parents instead, which for tiles made by a Repeater need not match the visual tree.
// Returns null when nothing has the name; root itself must not be null.
QQuickItem *findShelfItem(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findShelfItem(child, name))
            return found;
    }
    return nullptr;
}

TEST(ShelfSectionTest, DropZoneStripAndOverflow)
{
    // Declared before the QML engine so that it outlives the items bound to it.
    ShelfModel shelf;
    QmlTestEngine qml;
    QQuickItem *view = qml.load(kSection, {{u"shelf"_s, QVariant::fromValue(&shelf)}});
    ASSERT_NE(view, nullptr) << qml.errors().toStdString();
    const auto item = [&](const char *name) { return findShelfItem(view, QString::fromLatin1(name)); };
    ASSERT_NE(item("shelfDropZone"), nullptr);
    EXPECT_TRUE(item("shelfDropZone")->isVisible());
    EXPECT_EQ(item("shelfDropText")->property("text").toString(), u"Drop files here"_s);
    EXPECT_FALSE(item("shelfClearButton")->isVisible());
    // Stands in for a drag hovering over the section; just the prompt's text is checked.
    view->setProperty("dropTargeted", true);
    EXPECT_EQ(item("shelfDropText")->property("text").toString(), u"Release to add"_s);

    // A running copy alone: the strip, still no clear button.
    shelf.setPending({{QUuid::createUuid(), u"big.iso"_s, u"/tmp/big.iso"_s}});
    EXPECT_FALSE(item("shelfDropZone")->isVisible());
    EXPECT_FALSE(item("shelfClearButton")->isVisible());
    EXPECT_FALSE(item("shelfOverflow")->isVisible());

    // Default width holds 4 tiles: 2 copies, 2 of the 5 files, and "+3".
    shelf.setPending(
        {{QUuid::createUuid(), u"a"_s, u"/tmp/a"_s}, {QUuid::createUuid(), u"b"_s, u"/tmp/b"_s}});
    QList<ShelfItem> items;
    for (int i = 0; i < 5; ++i)
        items.append({QUrl::fromLocalFile(u"/shelf/file %1"_s.arg(i))});
    // Seven entries compete for four places. The two copies come first, two files fill the rest,
    // and 5 - 2 = 3 files are left for the counter.
    shelf.setItems(items);
    EXPECT_TRUE(item("shelfClearButton")->isVisible());
    EXPECT_EQ(item("shelfPendingTiles")->property("count").toInt(), 2);
    EXPECT_EQ(item("shelfItemTiles")->property("count").toInt(), 2);
    EXPECT_TRUE(item("shelfOverflow")->isVisible());
    EXPECT_EQ(item("shelfOverflowText")->property("text").toString(), u"+3"_s);

    // With the copies gone the files get all four places, so 5 - 4 = 1 remains hidden.
    shelf.setPending({});
    EXPECT_EQ(item("shelfOverflowText")->property("text").toString(), u"+1"_s);
}

TEST(ShelfSectionTest, AFileTileMenuShowsTheFileInTheFileManagerThenRemoves)
{
    QTemporaryDir home;
    ManualScheduler scheduler;
    ShelfModel shelf;
    const QString folder = home.filePath(u"Shelf"_s);
    // Written before start(), so the shelf has to find it in its folder; nothing is dropped in
    // this test.
    const QUrl file = QUrl::fromLocalFile(writeFile(folder + u"/report.pdf"_s));
    shelf.start(scheduler, std::make_unique<SerialQueue>(u"shelf-test"_s), folder);
    QList<QUrl> shown;
    shelf.onShowInFileManager = [&](const QUrl &url) { shown.append(url); };
    ASSERT_TRUE(waitUntil([&] { return shelf.items().size() == 1; }));
    QmlTestEngine qml;
    QQuickItem *view = qml.load(kSection, {{u"shelf"_s, QVariant::fromValue(&shelf)}});
    ASSERT_NE(view, nullptr) << qml.errors().toStdString();
    QQuickItem *tile = nullptr;
    // The Repeater's class has no public C++ header, so its itemAt is called by name through the
    // meta-object.
    ASSERT_TRUE(QMetaObject::invokeMethod(
        findShelfItem(view, u"shelfItemTiles"_s), "itemAt", Q_RETURN_ARG(QQuickItem *, tile), Q_ARG(int, 0)));
    ASSERT_NE(tile, nullptr);
    QObject *menu = tile->findChild<QObject *>(u"shelfItemMenu"_s);
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    QList<QObject *> entries;
    for (int i = 0; i < menu->property("count").toInt(); ++i) {
        QQuickItem *entry = nullptr;
        ASSERT_TRUE(
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i)));
        entries.append(entry);
        // Separators have no text and are known by their class name; a dash takes their place so
        // that the comparison also fixes where the separator stands.
        texts.append(entry->inherits("QQuickMenuSeparator") ? u"—"_s : entry->property("text").toString());
    }
    EXPECT_EQ(texts, (QStringList {u"Show in File Manager"_s, u"—"_s, u"Remove"_s}));

    // Emits the entry's signal directly, which runs its handler without opening the menu or moving
    // a mouse.
    ASSERT_TRUE(QMetaObject::invokeMethod(entries.first(), "triggered"));
    EXPECT_EQ(shown, QList<QUrl> {file});
    ASSERT_TRUE(QMetaObject::invokeMethod(entries.last(), "triggered"));
    // The model may empty a little later, since removal is not awaited by the menu; the disk is
    // checked after that.
    EXPECT_TRUE(waitUntil([&] { return shelf.items().isEmpty(); }));
    EXPECT_FALSE(QFile::exists(file.toLocalFile()));
}

} // namespace
} // namespace brevane
