#pragma once

#include <QString>

#include <optional>

namespace brevane::AgentPresence {

// Whether an agent's card may come on screen, given the application the agent runs in (`host`: the
// "X-Brevane-Host" value the hook sent) and the application in front (`frontmost`). Only a host equal
// to the frontmost application keeps the card off: the user is already looking at the agent.
// `frontmost` is none both when no application is in front and when the desktop cannot tell which one
// is (as on most Linux desktops); either way the card is shown.
[[nodiscard]] bool shouldShow(const std::optional<QString> &host, const std::optional<QString> &frontmost);

} // namespace brevane::AgentPresence
