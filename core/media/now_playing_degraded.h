#pragma once

#include <QString>

#include <optional>

namespace brevane {

// How to read a now-playing update that arrives degraded (no artist, no
// artwork, and a title that is either "title • artist" or just the player's
// name), given the last complete metadata the same player sent. Pure.
namespace NowPlayingDegraded {

// A space, U+2022 BULLET, a space.
inline const QString joiner = QStringLiteral(" \u2022 ");

// The last complete metadata one player delivered.
struct Rich
{
    QString title = {};
    QString artist = {};
    std::optional<QString> album = std::nullopt;
    // As received: may be 0 or absent.
    std::optional<double> duration = std::nullopt;
    QString bundleID = {};

    bool operator==(const Rich &) const = default;
};

struct Outcome
{
    enum class Kind {
        // The title carried another track's title and artist: show these, without an album.
        newTrack,
        // Take the update as it is.
        normal,
        // The update describes the rich track again: show the rich title, artist and album.
        sameTrack,
    };
    Kind kind = Kind::normal;
    // Set for newTrack only.
    QString title = {};
    QString artist = {};

    bool operator==(const Outcome &) const = default;
};

[[nodiscard]] Outcome classify(const QString &title, const std::optional<QString> &artist, bool hasArtwork,
    const std::optional<QString> &bundleID, const std::optional<QString> &appName,
    const std::optional<Rich> &rich);

} // namespace NowPlayingDegraded

} // namespace brevane
