#pragma once

#include "core/surface/open_mode.h"

#include <optional>

// What a closed notch panel does with the pointer near it: open, peek (the
// small now-playing strip) or stay at rest. The hover engine measures; this
// answers.
namespace brevane::OpenPolicy {

// Seconds.
inline constexpr double minDelay = 0.1;
inline constexpr double maxDelay = 1.5;
// Used when the stored delay is not a finite number.
inline constexpr double defaultDelay = 0.25;
// Delays this long or longer peek while they wait.
inline constexpr double peekMinDelay = 0.5;

struct Output
{
    bool open = false;
    bool peek = false;

    // Neither open nor peeking.
    static const Output rest;

    bool operator==(const Output &) const = default;
};

inline constexpr Output Output::rest {false, false};

// The delay held within 0.1…1.5 s; 0.25 s when it is not finite.
[[nodiscard]] double clampedDelay(double delay);

// True when the clamped delay is at least 0.499 s (a hair under peekMinDelay,
// so a delay stored as 0.4999… still peeks).
[[nodiscard]] bool peeksWhileWaiting(double delay);

// The answer for a panel that is neither expanded nor showing a card.
// Outside, held shut or during a file drag: open exactly when inside and not
// held shut (a drag opens at once in every mode). Otherwise hover opens;
// delay opens once `dwell` has reached the clamped delay and peeks before
// when peeksWhileWaiting(); click opens on a click and peeks before. Never
// both open and peek.
[[nodiscard]] Output closed(OpenMode mode, bool inside, bool heldShut, bool fileDrag,
    std::optional<double> dwell, double delay, bool clicked);

} // namespace brevane::OpenPolicy
