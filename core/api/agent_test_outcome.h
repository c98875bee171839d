#pragma once

#include "core/cards/triage_mode.h"

#include <QString>

namespace brevane {

// What the in-app test of an agent's hook found: its sample card arrived and shows, arrived and was
// held by the triage mode, or never arrived. A plain value.
struct AgentTestOutcome
{
    enum class Kind {
        shown,
        held,
        didNotArrive,
    };

    Kind kind = Kind::didNotArrive;
    // For `held`: the title of the mode that held the card, in curly quotation marks.
    QString heldBy = {};

    [[nodiscard]] static AgentTestOutcome shown();
    // Held by `mode`: its title ("Nothing gets through") between “ and ”.
    [[nodiscard]] static AgentTestOutcome held(TriageMode mode);
    [[nodiscard]] static AgentTestOutcome didNotArrive();

    // "shown", "held by “…”", "did not arrive": how the agent log names it.
    [[nodiscard]] QString description() const;

    bool operator==(const AgentTestOutcome &) const = default;
};

} // namespace brevane
