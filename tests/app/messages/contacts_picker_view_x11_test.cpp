/*
 * Plays one whole visit to the picker on a real X11 display, with xdotool sending the keys and
 * clicks. The steps build on each other: the search leaves four lines, the first is picked by
 * keyboard, the fourth by mouse, and Return closes the sheet. Input arrives some time after the
 * tool has ended, so steps wait for an effect in the model, the picks or the focus.
 */
#include "tests/app/messages/contacts_picker_rig.h"
#include "tests/fakes/frame_settle.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/signal_counter.h"
#include "tests/fakes/x11_session.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// Blocks until the tool exits and fails the test on a non-zero code, which also covers a tool that
// cannot be started. Success says that the input was sent, not that the window has handled it.
void xdotool(const QStringList &arguments)
{
    EXPECT_EQ(QProcess::execute(u"xdotool"_s, arguments), 0) << arguments.join(u' ').toStdString();
}

// The handle lines on screen, in list order.
QList<QQuickItem *> handleLines(QQuickItem *view)
{
    QList<QQuickItem *> lines;
    auto *list = view->findChild<QQuickItem *>(u"contactList"_s);
    QList<QQuickItem *> rows = list->property("contentItem").value<QQuickItem *>()->childItems();
    // Drops children without a name property, which are no rows, and rows that are hidden.
    rows.removeIf([](QQuickItem *row) { return !row->isVisible() || row->property("name").isNull(); });
    // The order of the content item's children need not be the order on screen, so the rows are
    // sorted by position. Callers rely on this when they use an index.
    std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    for (QQuickItem *row : rows)
        lines << handleLinesOf(row);
    return lines;
}

// A person opens the picker as a sheet, types a name without clicking first, picks one handle
// with the keyboard and another with the mouse, and closes it with Return.
void runOnTheDisplay()
{
    // On another platform plugin the window would not be on the X display, and xdotool could not
    // reach it.
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    ContactsPickerRig rig;
    QQuickItem *view = rig.load("import QtQuick\nimport Brevane\nContactsPickerView {}\n");
    ASSERT_NE(view, nullptr) << rig.qml.errors().toStdString();
    // Set up before any input, so that it counts from zero.
    const SignalCounter closes(
        view, view->metaObject()->method(view->metaObject()->indexOfSignal("closed()")));
    QQuickWindow &window = *rig.qml.window();
    auto *field = view->findChild<QQuickItem *>(u"searchField"_s);
    ASSERT_NE(field, nullptr);
    {
        SCOPED_TRACE("the list comes with the search field taking the typing");
        // Keys go to the active window, so typing before this point could be lost.
        ASSERT_TRUE(waitUntil([&] { return window.isExposed() && window.isActive(); }, X11Session::kWaitMs));
        ASSERT_TRUE(waitUntil([&] { return rig.model.state() == ContactsPickerModel::State::ready; }));
        EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }, X11Session::kWaitMs));
        // Three lines for Ada Lovelace and one each for Adam, Alan and Grace.
        EXPECT_EQ(handleLines(view).size(), 6);
    }
    {
        SCOPED_TRACE("typing narrows the list");
        xdotool({u"type"_s, u"--delay"_s, u"40"_s, u"ada"_s});
        ASSERT_TRUE(waitUntil([&] { return rig.model.search() == u"ada"_s; }, X11Session::kWaitMs))
            << rig.model.search().toStdString();
        // The model has narrowed already; the fixed pause that follows gives the view time to
        // catch up before its lines are counted.
        EXPECT_EQ(rig.model.rowCount(), 2);
        (void)waitUntil([] { return false; }, 200);
        // Ada Lovelace's three lines, then Adam Smith's one.
        EXPECT_EQ(handleLines(view).size(), 4);
    }
    {
        SCOPED_TRACE("Tab reaches the first line and Space picks it");
        xdotool({u"key"_s, u"Tab"_s});
        // Taken after the list has narrowed. The pointers are used again after the pick, so the
        // rows must outlive it.
        const QList<QQuickItem *> lines = handleLines(view);
        ASSERT_EQ(lines.size(), 4);
        EXPECT_TRUE(waitUntil([&] { return lines[0]->hasActiveFocus(); }, X11Session::kWaitMs));
        xdotool({u"key"_s, u"space"_s});
        ASSERT_TRUE(waitUntil([&] { return rig.picks.size() == 1; }, X11Session::kWaitMs));
        EXPECT_EQ(rig.picks[0].name, u"Ada Lovelace"_s);
        EXPECT_EQ(rig.picks[0].handle, u"+44 20 7946 0958"_s);
        EXPECT_EQ(rig.picks[0].thumbnail, ContactsPickerRig::people()[0].thumbnail);
        EXPECT_FALSE(lines[0]->isEnabled());
        // There is no event to wait for when nothing should happen, so the test lets a fixed time
        // pass and then counts the picks.
        xdotool({u"key"_s, u"space"_s});
        (void)waitUntil([] { return false; }, 300);
        EXPECT_EQ(rig.picks.size(), 1) << "an added line does nothing";
    }
    {
        SCOPED_TRACE("a click anywhere on a line picks it; a second click does nothing");
        // Index 3 follows Ada's three lines, 0 to 2, and so is Adam Smith's.
        QQuickItem *line = handleLines(view).at(3);
        QPoint at;
        // The point is 2 pixels inside the right edge at half height, far from the start of the
        // text. It is in screen coordinates, which mousemove expects, and is taken once the layout
        // has come to rest.
        ASSERT_TRUE(settleAcrossFrames<QPoint>(
            window,
            [&] { return line->mapToGlobal(QPointF(line->width() - 2, line->height() / 2)).toPoint(); }, at,
            X11Session::kWaitMs));
        for (int click = 0; click < 2; ++click) {
            xdotool({u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, u"1"_s});
            (void)waitUntil([&] { return rig.picks.size() > 1; }, 1500);
        }
        ASSERT_EQ(rig.picks.size(), 2);
        // Adam has no photo in the store, so the pick carries no thumbnail.
        EXPECT_EQ(rig.picks[1], (PickedHandle {u"Adam Smith"_s, u"+1 (555) 010-0400"_s, std::nullopt}));
        EXPECT_FALSE(line->isEnabled());
    }
    {
        SCOPED_TRACE("Return is Done");
        xdotool({u"key"_s, u"Return"_s});
        // Exactly one signal is expected for the whole visit, so neither pick may have closed the
        // sheet.
        EXPECT_TRUE(waitUntil([&] { return closes.count() == 1; }, X11Session::kWaitMs));
    }
}

// This process draws offscreen; the picker needs a window on the display.
TEST(ContactsPickerViewX11Test, APersonSearchesAndPicksByKeyboardAndMouse)
{
    runOnAnX11Display(runOnTheDisplay, {u"xdotool"_s});
}

} // namespace
} // namespace brevane
