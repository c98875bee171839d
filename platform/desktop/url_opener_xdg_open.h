#pragma once

#include "platform/desktop/url_opener.h"

namespace brevane {

// Opens URLs with the desktop's xdg-open from the system folders (HelperProcess::locate), started
// detached with the helper environment and the session's variables. Never through the inherited
// PATH: Qt's own opener looks xdg-open (and the browser) up there, where anyone who could set this
// process's environment could put a program of theirs in its place.
class XdgOpenUrlOpener : public UrlOpener
{
protected:
    bool openAllowed(const QUrl &url) override;
};

} // namespace brevane
