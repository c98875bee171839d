#pragma once

#include <QString>

#include <optional>

namespace brevane {

// The record of the current track, as the now-playing model publishes it.
struct NowPlayingInfo
{
    // Never empty in a published record.
    QString title = {};
    // Absent when missing or empty.
    std::optional<QString> artist = std::nullopt;
    // As received; may be empty text.
    std::optional<QString> album = std::nullopt;
    bool playing = false;
    // Track length in seconds; present only when greater than 0.
    std::optional<double> duration = std::nullopt;
    // Playback position in seconds at the moment of the update.
    std::optional<double> elapsedTime = std::nullopt;
    // The playing application.
    std::optional<QString> bundleID = std::nullopt;

    // The position is left out, so a record that only moved on counts as unchanged and
    // republishes nothing.
    bool operator==(const NowPlayingInfo &other) const
    {
        return title == other.title && artist == other.artist && album == other.album
            && playing == other.playing && duration == other.duration && bundleID == other.bundleID;
    }
};

} // namespace brevane
