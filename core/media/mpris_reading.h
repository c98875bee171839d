#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace brevane {

// What a media player's bus properties say about its track. Any process on
// the session bus can claim a player's name, so everything here is treated as
// untrusted input: only the expected types are read and text is capped. Pure.
namespace MprisReading {

// Text fields longer than this many UTF-16 units are cut (never inside a
// surrogate pair).
inline constexpr qsizetype kMaxTextLength = 512;
// An artwork address longer than this is dropped: a data address holding
// more than the artwork cap (about 10 MiB) in base64.
inline constexpr qsizetype kMaxArtUrlLength = 14 * 1024 * 1024;

struct Track
{
    // Empty when the player names no title.
    QString title = {};
    // Several artists are joined with ", "; absent when none.
    std::optional<QString> artist = std::nullopt;
    std::optional<QString> album = std::nullopt;
    bool playing = false;
    // Seconds; present only when greater than 0.
    std::optional<double> duration = std::nullopt;
    // The artwork's address as sent.
    std::optional<QString> artUrl = std::nullopt;
    // The object path SetPosition needs; absent when missing or not a path.
    std::optional<QString> trackId = std::nullopt;

    bool operator==(const Track &) const = default;
};

// Reads the player interface's properties (PlaybackStatus, Metadata as a map).
[[nodiscard]] Track read(const QVariantMap &playerProperties);

// Applies a PropertiesChanged signal: changed values replace, invalidated
// properties are removed (the caller reads them again).
void merge(QVariantMap &properties, const QVariantMap &changed, const QStringList &invalidated);

// A position or length in microseconds, as seconds; none for a value that is
// not a number or not finite.
[[nodiscard]] std::optional<double> seconds(const QVariant &micros);

// Whether `id` is a bare desktop-file id ("org.example.Player", "mpv"): a name
// only, which can name no other folder ("/", "..") and holds only the
// characters such names use.
[[nodiscard]] bool isDesktopFileId(const QString &id);

// `text` cut to kMaxTextLength.
[[nodiscard]] QString capped(const QString &text);

} // namespace MprisReading

} // namespace brevane
