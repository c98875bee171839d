/*
 * Checks the decision on whether a now-playing update is a poorer version of a track already known
 * in full. Such an update has no artwork or artist and carries the title and artist joined in one
 * string, or just the application's name. Each case passes one update and the stored rich record
 * to classify and compares the whole outcome: take it as it is, treat it as the same track, or
 * start a new track with the split title and artist.
 */
#include "core/media/now_playing_degraded.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using NowPlayingDegraded::Outcome;
using NowPlayingDegraded::Rich;
using Kind = Outcome::Kind;
using namespace Qt::StringLiterals;

const QString kPlayer = QStringLiteral("org.example.Player");

// The record belongs to kPlayer, which most rows also pass as the update's player. Changing the
// title or artist makes it a different track from the one in the joined title.
Rich songByBand(QString title = QStringLiteral("Song"), QString artist = QStringLiteral("Band"))
{
    return Rich {.title = std::move(title),
        .artist = std::move(artist),
        .album = QStringLiteral("LP"),
        .duration = 200,
        .bundleID = kPlayer};
}

// Title and artist stay at their defaults here and in same(), so comparing outcomes also checks
// that no split text is handed back with these kinds.
Outcome normal()
{
    return Outcome {.kind = Kind::normal};
}

Outcome same()
{
    return Outcome {.kind = Kind::sameTrack};
}

Outcome fresh(const char *title, const char *artist)
{
    return Outcome {
        .kind = Kind::newTrack, .title = QString::fromUtf8(title), .artist = QString::fromUtf8(artist)};
}

TEST(NowPlayingDegradedTest, ClassifiesUpdates)
{
    struct Row
    {
        const char *name;
        QString title;
        std::optional<QString> artist;
        bool hasArtwork;
        std::optional<QString> bundleID;
        std::optional<QString> appName;
        std::optional<Rich> rich;
        Outcome expected;
    };
    const std::optional<QString> none;
    const QString app = QStringLiteral("Spotify");
    // Artwork or a real artist settles the matter at once, and an artist made of blanks does not
    // count. Next, a rich record from the same player is required. Then the joined title is split
    // at the first joiner, so "A • B • C" gives A and "B • C", and both trimmed halves must match
    // the record to be the same track. An empty half is no split. Finally the application's name
    // matches alone or followed by a space, but not by a dash or letter.
    const Row rows[] = {
        {"artwork wins over a joined title", u"Song • Band"_s, none, true, kPlayer, app, songByBand(),
            normal()},
        {"an artist makes it normal", u"Spotify"_s, u"Band"_s, false, kPlayer, app, songByBand(), normal()},
        {"a blank artist is no artist", u"Song • Band"_s, u"  \n"_s, false, kPlayer, app, songByBand(),
            same()},
        {"no rich record", u"Song • Band"_s, none, false, kPlayer, app, std::nullopt, normal()},
        {"rich record of another player", u"Song • Band"_s, none, false, u"other"_s, app, songByBand(),
            normal()},
        {"no player", u"Song • Band"_s, none, false, none, app, songByBand(), normal()},
        {"joined title of the rich track", u"Song • Band"_s, none, false, kPlayer, app, songByBand(), same()},
        {"joined title, other rich title", u"Song • Band"_s, none, false, kPlayer, app,
            songByBand(u"Other"_s), fresh("Song", "Band")},
        {"joined title, other rich artist", u"Song • Band"_s, none, false, kPlayer, app,
            songByBand(u"Song"_s, u"Band (Live)"_s), fresh("Song", "Band")},
        {"blanks around the title and the halves", u" \tSong \t • \t Band\t "_s, none, false, kPlayer, app,
            songByBand(), same()},
        {"split at the first joiner", u"A • B • C"_s, none, false, kPlayer, app, songByBand(),
            fresh("A", "B • C")},
        {"joiner at the start", u" • Band"_s, none, false, kPlayer, app, songByBand(), normal()},
        {"joiner at the end", u"Song • "_s, none, false, kPlayer, app, songByBand(), normal()},
        {"a bare bullet is no joiner", u"Song•Band"_s, none, false, kPlayer, app, songByBand(), normal()},
        {"title is the player's name", u"Spotify"_s, none, false, kPlayer, app, songByBand(), same()},
        {"title starts with the name and a space", u"Spotify Free"_s, none, false, kPlayer, app, songByBand(),
            same()},
        {"name followed by a dash", u"Spotify-Live"_s, none, false, kPlayer, app, songByBand(), normal()},
        {"name followed by a letter", u"Spotifyx"_s, none, false, kPlayer, app, songByBand(), normal()},
        {"a blank application name", u"Spotify"_s, none, false, kPlayer, u"  "_s, songByBand(), normal()},
        {"no application name", u"Spotify"_s, none, false, kPlayer, none, songByBand(), normal()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NowPlayingDegraded::classify(
                      row.title, row.artist, row.hasArtwork, row.bundleID, row.appName, row.rich),
            row.expected);
    }
    // A space, the bullet with its three bytes in UTF-8 and another space make five. A joiner
    // without its blanks, or one damaged by a wrong source encoding, would have a different size.
    EXPECT_EQ(NowPlayingDegraded::joiner.toUtf8().size(), 5);
}

} // namespace
} // namespace brevane
