#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace brevane::AgentHost {

// On Linux the hook command fills "X-Brevane-Host" from $WINDOWID, which X11 terminals set to the
// window they draw in (in decimal). The shell looks up which application owns that window and compares
// it with the application in front; a host that is not such a number is an application identifier as
// it stands.

// The X11 window `host` names: only ASCII digits, no sign or blanks, a value from 1 to 2^32 - 1.
[[nodiscard]] std::optional<quint32> windowID(const std::optional<QString> &host);

} // namespace brevane::AgentHost
