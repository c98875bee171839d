#pragma once

#include "platform/desktop/url_opener.h"

namespace brevane {

// Opens URLs through QDesktopServices (the desktop's portal or xdg-open).
// Needs a QGuiApplication; without one nothing is opened.
class DesktopServicesUrlOpener : public UrlOpener
{
protected:
    bool openAllowed(const QUrl &url) override;
};

} // namespace brevane
