#pragma once

#include <QString>

#include <memory>

namespace brevane {

// The desktop's general clipboard, as far as the application writes to it. One
// process-wide instance, installed by the shell at launch; used on the main
// thread only.
class Clipboard
{
public:
    virtual ~Clipboard() = default;

    // Clears the clipboard, then puts `text` on it as plain text, so nothing of
    // what was there before (other formats included) survives.
    virtual void setText(const QString &text) = 0;
};

// The instance in use: the one set last, or the QClipboard form (GuiClipboard)
// until one is set.
[[nodiscard]] Clipboard &clipboard();
// Replaces the process-wide instance; a null pointer restores the default.
void setClipboard(std::shared_ptr<Clipboard> clipboard);

} // namespace brevane
