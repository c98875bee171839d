/*
 * Fills the clipboard with HTML, text and a custom format, sets plain text through GuiClipboard
 * and checks that text/plain is the only format left.
 */
#include "platform/desktop/clipboard_gui.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// The desktop form of the clipboard, on the offscreen platform's own clipboard.
TEST(GuiClipboardTest, CopyingReplacesEverythingOnTheClipboardWithPlainText)
{
    QClipboard *board = QGuiApplication::clipboard();
    // Allocated without a matching delete because setMimeData passes ownership to the clipboard.
    auto *previous = new QMimeData;
    previous->setHtml("<b>old</b>");
    previous->setText("old");
    previous->setData("application/x-secret", "bytes");
    board->setMimeData(previous);

    GuiClipboard clipboard;
    clipboard.setText("481516");
    const QMimeData *now = board->mimeData();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->formats(), QStringList {"text/plain"});
    EXPECT_EQ(board->text(), "481516");
}

} // namespace
} // namespace brevane
