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

    // Puts `text` on the clipboard as plain text, in place of everything that
    // was there (other formats included), every time it is called.
    virtual void setText(const QString &text) = 0;
};

} // namespace brevane
