/*
 * Keeps references to the caller's URL opener and clipboard, without owning or copying either.
 */
#include "app/surface/card_desktop.h"

namespace brevane {

CardDesktop::CardDesktop(UrlOpener &urlOpener, Clipboard &clipboard, QObject *parent)
    : QObject(parent)
    , m_urlOpener(urlOpener)
    , m_clipboard(clipboard)
{ }

CardDesktop::~CardDesktop() = default;

} // namespace brevane
