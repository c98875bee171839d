#pragma once

#include <QString>

namespace brevane {

// One time-stamped line of synced lyrics.
struct LyricLine
{
    // Seconds into the track.
    double time = 0;
    QString text = {};

    bool operator==(const LyricLine &) const = default;
};

} // namespace brevane
