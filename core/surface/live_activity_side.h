#pragma once

namespace brevane {

// The wing an activity sits in: left or right of the notch.
enum class LiveActivitySide {
    leading,
    trailing,
};

} // namespace brevane
