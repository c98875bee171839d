#pragma once

#include <QString>

namespace brevane {

// The desktop's general clipboard, as far as the application writes to it. The
// application's instance is made with its context and lent to whatever copies;
// used on the main thread only.
class Clipboard
{
public:
    virtual ~Clipboard() = default;

    // Clears the clipboard, then puts `text` on it as plain text, so nothing of
    // what was there before (other formats included) survives.
    virtual void setText(const QString &text) = 0;
};

} // namespace brevane
