#pragma once

namespace brevane::MusicActivityPeek {

// How long the music wing shows after playback starts, resumes or changes
// track, in seconds.
inline constexpr double seconds = 3.0;

} // namespace brevane::MusicActivityPeek
