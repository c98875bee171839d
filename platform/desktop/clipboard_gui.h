#pragma once

#include "platform/desktop/clipboard.h"

namespace brevane {

// The clipboard of the QGuiApplication (QGuiApplication::clipboard(), its
// general clipboard, not the X11 selection). Without a QGuiApplication nothing
// is written and a line is logged.
class GuiClipboard : public Clipboard
{
public:
    void setText(const QString &text) override;
};

} // namespace brevane
