#include "platform/pointer/drag_pasteboard_x11.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/x11_session.h"
#include "tests/fakes/x11_test_client.h"

#include <QList>
#include <QThread>

#include <memory>
#include <optional>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QByteArray kSelection = "XdndSelection";
const QByteArray kTypeList = "XdndTypeList";

class DragPasteboardX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString missing = X11Session::missingTool({u"Xvfb"_s}); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString() << " is not installed";
        ASSERT_TRUE(m_session.start(QSize(800, 600), false)) << "Xvfb did not come up";
        m_source = std::make_unique<X11TestClient>(m_session.display());
        ASSERT_TRUE(m_source->isConnected());
    }

    // A drag source: a window listing these types (none: no list at all)
    // that takes the drag selection.
    quint32 beginDrag(const std::optional<QList<QByteArray>> &types)
    {
        const quint32 window = m_source->createWindow();
        if (types)
            m_source->setAtomList(window, kTypeList, *types);
        m_source->takeSelection(window, kSelection);
        return window;
    }

    X11Session m_session;
    std::unique_ptr<X11TestClient> m_source;
};

TEST_F(DragPasteboardX11Test, EveryNewOwnerCountsAndAnswersForItsOwnTypes)
{
    X11DragPasteboard pasteboard(m_session.display());
    ASSERT_TRUE(pasteboard.isConnected());
    EXPECT_EQ(pasteboard.changeCount(), 0);
    EXPECT_FALSE(pasteboard.canReadFileURLs());

    const struct
    {
        const char *name;
        std::optional<QList<QByteArray>> types;
        bool fileURLs;
    } drags[] = {
        {"files among other types",
            QList<QByteArray> {"text/plain", "text/uri-list", "UTF8_STRING", "STRING"}, true},
        {"text only", QList<QByteArray> {"text/plain", "UTF8_STRING", "STRING", "TEXT"}, false},
        {"files only", QList<QByteArray> {"text/uri-list"}, true},
        {"a look-alike type", QList<QByteArray> {"text/uri-list-x", "x-special/uri-list", "text/x-moz-url"},
            false},
        {"an empty list", QList<QByteArray> {}, false},
        {"no type list kept", std::nullopt, false},
    };
    long count = 0;
    for (const auto &drag : drags) {
        SCOPED_TRACE(drag.name);
        (void)beginDrag(drag.types);
        ++count;
        EXPECT_TRUE(waitUntil([&] { return pasteboard.changeCount() == count; }, X11Session::kWaitMs))
            << pasteboard.changeCount();
        EXPECT_EQ(pasteboard.canReadFileURLs(), drag.fileURLs);
        // Asked again, as the engine does while the button is held.
        EXPECT_EQ(pasteboard.canReadFileURLs(), drag.fileURLs);
    }
}

TEST_F(DragPasteboardX11Test, TheSameSourceDraggingAgainIsANewDrag)
{
    X11DragPasteboard pasteboard(m_session.display());
    const quint32 window = beginDrag(QList<QByteArray> {"text/plain"});
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() == 1; }, X11Session::kWaitMs));
    EXPECT_FALSE(pasteboard.canReadFileURLs());

    // The second drag offers files from the same window: the answer of the
    // first must not stay.
    m_source->setAtomList(window, kTypeList, {"text/uri-list", "text/plain"});
    m_source->takeSelection(window, kSelection);
    EXPECT_TRUE(waitUntil([&] { return pasteboard.changeCount() == 2; }, X11Session::kWaitMs));
    EXPECT_TRUE(pasteboard.canReadFileURLs());
}

// The engine asks what the count was at a press it hears only now: drags that
// began at the press or later are left out, by the server's clock.
TEST_F(DragPasteboardX11Test, CountsOnlyTheDragsThatBeganBeforeAMoment)
{
    X11DragPasteboard pasteboard(m_session.display());
    // A moment the server's millisecond clock has passed: nothing that happens
    // from now on shares it.
    const auto passedMoment = [this] {
        const quint32 now = m_source->serverTime();
        quint32 later = now;
        EXPECT_TRUE(waitUntil([&] { return (later = m_source->serverTime()) != now; }, X11Session::kWaitMs));
        return later;
    };
    const quint32 beforeAll = m_source->serverTime();
    (void)beginDrag(QList<QByteArray> {"text/uri-list"});
    const quint32 betweenTheDrags = passedMoment();
    (void)beginDrag(QList<QByteArray> {"text/plain"});
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() == 2; }, X11Session::kWaitMs));
    const quint32 afterBoth = passedMoment();

    EXPECT_EQ(pasteboard.changeCountBefore(beforeAll), 0);
    EXPECT_EQ(pasteboard.changeCountBefore(betweenTheDrags), 1);
    EXPECT_EQ(pasteboard.changeCountBefore(afterBoth), 2);
    EXPECT_EQ(pasteboard.changeCount(), 2) << "asking about the past changes nothing";
}

// A closed notch may draw nothing a source could find under the pointer; the
// window listening there hears which types a drag offers and takes no drop.
TEST_F(DragPasteboardX11Test, AListeningWindowHearsTheTypesAndRefusesTheDrop)
{
    X11DragPasteboard pasteboard(m_session.display());
    const QPoint onTheNotch(400, 10);
    EXPECT_EQ(pasteboard.listeningWindow(), 0U);
    const struct
    {
        const char *name;
        QList<QByteArray> named;
        bool fileURLs;
    } drags[] = {
        {"files", {"text/uri-list", "text/x-moz-url"}, true},
        {"text", {"text/plain", "UTF8_STRING"}, false},
    };
    long count = 0;
    for (const auto &drag : drags) {
        SCOPED_TRACE(drag.name);
        // Three types or fewer: no list anyone could read, only the messages.
        const quint32 source = beginDrag(std::nullopt);
        ++count;
        ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() == count; }, X11Session::kWaitMs));
        pasteboard.listenOver(QRectF(300, 0, 200, 24));
        const quint32 listener = pasteboard.listeningWindow();
        ASSERT_NE(listener, 0U);
        ASSERT_TRUE(
            waitUntil([&] { return m_source->windowAt(onTheNotch) == listener; }, X11Session::kWaitMs));
        EXPECT_NE(m_source->windowAt(QPoint(290, 10)), listener) << "only over the area";
        EXPECT_NE(m_source->windowAt(QPoint(400, 30)), listener) << "only over the area";

        std::array<quint32, 5> enter = {source, 5U << 24, 0, 0, 0};
        for (qsizetype i = 0; i < drag.named.size(); ++i)
            enter.at(2 + i) = m_source->atom(drag.named.at(i));
        m_source->sendMessage(listener, "XdndEnter", enter);
        // The source waits for an answer to every position and to its drop;
        // the answer to a position also says the enter before it was read.
        m_source->sendMessage(listener, "XdndPosition",
            {source, 0, (quint32(onTheNotch.x()) << 16) | quint32(onTheNotch.y()), 0,
                m_source->atom("XdndActionCopy")});
        std::optional<std::array<quint32, 5>> answer;
        EXPECT_TRUE(waitUntil([&] { return (answer = m_source->nextMessage("XdndStatus", 50)).has_value(); },
            X11Session::kWaitMs));
        if (answer) {
            EXPECT_EQ(answer->at(0), listener);
            EXPECT_EQ(answer->at(1), 0U) << "refused, and nothing a source could read as consent";
        }
        EXPECT_EQ(pasteboard.canReadFileURLs(), drag.fileURLs);
        m_source->sendMessage(listener, "XdndDrop", {source, 0, 0, 0, 0});
        answer.reset();
        EXPECT_TRUE(
            waitUntil([&] { return (answer = m_source->nextMessage("XdndFinished", 50)).has_value(); },
                X11Session::kWaitMs));
        if (answer) {
            EXPECT_EQ(answer->at(0), listener);
            EXPECT_EQ(answer->at(1) & 1U, 0U) << "not taken";
        }

        pasteboard.listenOver({});
        EXPECT_EQ(pasteboard.listeningWindow(), 0U);
        EXPECT_TRUE(
            waitUntil([&] { return m_source->windowAt(onTheNotch) != listener; }, X11Session::kWaitMs));
    }
}

TEST_F(DragPasteboardX11Test, TypesWrittenAfterTheSelectionWasTakenAreSeen)
{
    X11DragPasteboard pasteboard(m_session.display());
    const quint32 window = beginDrag(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() == 1; }, X11Session::kWaitMs));
    EXPECT_FALSE(pasteboard.canReadFileURLs());

    m_source->setAtomList(window, kTypeList, {"text/plain", "text/uri-list"});
    EXPECT_TRUE(waitUntil([&] { return pasteboard.canReadFileURLs(); }, X11Session::kWaitMs));
    EXPECT_EQ(pasteboard.changeCount(), 1);

    m_source->setAtomList(window, kTypeList, {"text/plain"});
    EXPECT_TRUE(waitUntil([&] { return !pasteboard.canReadFileURLs(); }, X11Session::kWaitMs));
    EXPECT_EQ(pasteboard.changeCount(), 1);
}

TEST_F(DragPasteboardX11Test, AGoneOwnerOffersNothingAndCountsNoDrag)
{
    X11DragPasteboard pasteboard(m_session.display());
    const quint32 window = beginDrag(QList<QByteArray> {"text/uri-list"});
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() == 1; }, X11Session::kWaitMs));
    ASSERT_TRUE(pasteboard.canReadFileURLs());

    m_source->destroyWindow(window);
    EXPECT_TRUE(waitUntil([&] { return !pasteboard.canReadFileURLs(); }, X11Session::kWaitMs));
    EXPECT_EQ(pasteboard.changeCount(), 1);

    // The whole source client going takes its selection with it.
    (void)beginDrag(QList<QByteArray> {"text/uri-list"});
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() == 2; }, X11Session::kWaitMs));
    ASSERT_TRUE(pasteboard.canReadFileURLs());
    m_source.reset();
    EXPECT_TRUE(waitUntil([&] { return !pasteboard.canReadFileURLs(); }, X11Session::kWaitMs));
    EXPECT_EQ(pasteboard.changeCount(), 2);
}

TEST_F(DragPasteboardX11Test, ADragUnderWayBeforehandIsKnown)
{
    (void)beginDrag(QList<QByteArray> {"text/uri-list"});
    X11DragPasteboard pasteboard(m_session.display());
    EXPECT_EQ(pasteboard.changeCount(), 0);
    EXPECT_TRUE(pasteboard.canReadFileURLs());
}

TEST_F(DragPasteboardX11Test, NewsIsReadWithoutTheEventLoop)
{
    // The engine asks from its own handlers; what the server has sent counts
    // even before the event loop has run.
    X11DragPasteboard pasteboard(m_session.display());
    (void)beginDrag(QList<QByteArray> {"text/uri-list"});
    X11TestClient other(m_session.display());
    other.sync();
    // A socket may hand the bytes over a moment late, so sleep a little
    // between the questions, with no event loop.
    for (int tries = 0; tries < 100 && pasteboard.changeCount() != 1; ++tries)
        QThread::msleep(10);
    EXPECT_EQ(pasteboard.changeCount(), 1);
    EXPECT_TRUE(pasteboard.canReadFileURLs());
}

TEST_F(DragPasteboardX11Test, ADisplayThatGoesAwayIsLetGoOnce)
{
    LogCapture log;
    X11DragPasteboard pasteboard(m_session.display());
    (void)beginDrag(QList<QByteArray> {"text/uri-list"});
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() == 1; }, X11Session::kWaitMs));
    m_source.reset();
    m_session.stopAll();
    const QString gone = u"Brevane drag: the X11 display went away; file drags are no longer seen"_s;
    ASSERT_TRUE(waitUntil([&] { return log.contains(gone); }, X11Session::kWaitMs));
    (void)waitUntil([] { return false; }, 200);
    EXPECT_FALSE(pasteboard.canReadFileURLs());
    EXPECT_GE(pasteboard.changeCount(), 1);
    EXPECT_EQ(log.count(gone), 1);
}

TEST(DragPasteboardX11NoDisplayTest, NeverSeesADrag)
{
    LogCapture log;
    X11DragPasteboard pasteboard("brevane-no-such-host/unix:65432");
    EXPECT_FALSE(pasteboard.isConnected());
    EXPECT_EQ(pasteboard.changeCount(), 0);
    EXPECT_FALSE(pasteboard.canReadFileURLs());
    EXPECT_EQ(log.lines(), QStringList {u"Brevane drag: no X11 display; file drags are not seen"_s});
}

} // namespace
} // namespace brevane
