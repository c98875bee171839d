#pragma once

#include "core/cards/triage_mode.h"

namespace brevane {

// What the router needs to know of the settings to decide whether a text may surface.
struct RoutingContext
{
    TriageMode mode = TriageMode::everything;
    // Whether verification-code cards are wanted at all.
    bool otpEnabled = true;

    constexpr RoutingContext() = default;
    constexpr RoutingContext(TriageMode mode, bool otpEnabled)
        : mode(mode)
        , otpEnabled(otpEnabled)
    { }

    // For callers that still think in the old on/off Focus switch: on means triage.
    [[nodiscard]] static constexpr RoutingContext fromFocusMode(bool focusMode, bool otpEnabled)
    {
        return {focusMode ? TriageMode::triage : TriageMode::everything, otpEnabled};
    }

    [[nodiscard]] constexpr bool focusMode() const { return mode != TriageMode::everything; }

    bool operator==(const RoutingContext &) const = default;
};

} // namespace brevane
