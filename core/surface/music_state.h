#pragma once

#include "core/media/now_playing_info.h"

#include <QString>

#include <optional>

namespace brevane {

// What the live-activity model remembers of now playing to decide when the
// music wing takes a short glance.
struct MusicState
{
    bool playing = false;
    // Title, artist and album joined by U+001F; none while nothing plays.
    std::optional<QString> track = std::nullopt;

    bool operator==(const MusicState &) const = default;
};

// (false, none) without a record; otherwise its playing flag and its track
// identity (a missing artist or album counts as empty text).
[[nodiscard]] MusicState musicState(const std::optional<NowPlayingInfo> &info);

// A glance is due when `next` plays and either `last` did not, or the track
// changed: playback starting, resuming after a pause, or a new track while
// playing. Pausing and stopping are not.
[[nodiscard]] bool musicGlanceDue(const MusicState &last, const MusicState &next);

} // namespace brevane
