/*
 * Checks how now-playing data is reduced to a playing flag and a track identity, and when a change
 * between two such states calls for a glance. musicState builds the identity from title, artist
 * and album, so position and duration play no part in it. musicGlanceDue compares the last state
 * with the next one. Equality of NowPlayingInfo is checked separately and leaves out the elapsed
 * time.
 */
#include "core/surface/music_state.h"

#include <functional>

#include <gtest/gtest.h>

namespace brevane {
namespace {

NowPlayingInfo track(const QString &title, bool playing)
{
    NowPlayingInfo info;
    info.title = title;
    info.artist = QStringLiteral("Artist");
    info.album = QStringLiteral("Album");
    info.playing = playing;
    return info;
}

TEST(MusicState, TrackIdentityJoinsTitleArtistAndAlbum)
{
    EXPECT_EQ(musicState(std::nullopt), (MusicState {false, std::nullopt}));
    // The literal is broken after the separator because a hex escape takes in following hex
    // digits, and the A of Artist and Album is one.
    EXPECT_EQ(musicState(track(QStringLiteral("Song"), true)),
        (MusicState {true,
            QStringLiteral("Song\x1f"
                           "Artist\x1f"
                           "Album")}));

    NowPlayingInfo bare;
    bare.title = QStringLiteral("Song");
    // Absent fields become empty text but keep their separators.
    EXPECT_EQ(musicState(bare), (MusicState {false, QStringLiteral("Song\x1f\x1f")}));

    // The separator keeps fields apart that plain concatenation would merge.
    NowPlayingInfo a = bare;
    // Joined without a separator, both tracks would read SongAB.
    a.artist = QStringLiteral("AB");
    NowPlayingInfo b = bare;
    b.artist = QStringLiteral("A");
    b.album = QStringLiteral("B");
    EXPECT_NE(musicState(a), musicState(b));
}

TEST(MusicState, GlanceOnStartResumeAndTrackChangeOnly)
{
    const MusicState none;
    const MusicState songPlaying = musicState(track(QStringLiteral("Song"), true));
    const MusicState songPaused = musicState(track(QStringLiteral("Song"), false));
    const MusicState otherPlaying = musicState(track(QStringLiteral("Other"), true));
    const MusicState playingWithoutTrack {true, std::nullopt};

    struct Row
    {
        const char *name;
        MusicState last, next;
        bool due;
    };
    // A glance is due when the next state is playing and either the last was not or the track
    // differs. Pausing, stopping and a track that appears paused therefore give none.
    const Row rows[] = {
        {"starts", none, songPlaying, true},
        {"resumes", songPaused, songPlaying, true},
        {"changes track while playing", songPlaying, otherPlaying, true},
        {"keeps playing", songPlaying, songPlaying, false},
        {"pauses", songPlaying, songPaused, false},
        {"stops", songPlaying, none, false},
        {"appears paused", none, songPaused, false},
        {"absent track differs from a present one", playingWithoutTrack, songPlaying, true},
    };
    for (const Row &row : rows)
        EXPECT_EQ(musicGlanceDue(row.last, row.next), row.due) << row.name;
}

TEST(NowPlayingInfo, EqualityIgnoresOnlyThePosition)
{
    NowPlayingInfo a = track(QStringLiteral("Song"), true);
    a.duration = 200;
    a.elapsedTime = 10;
    // Duration and bundle ID are filled in so that the changes below have a value to alter or
    // remove.
    a.bundleID = QStringLiteral("org.example.player");
    NowPlayingInfo b = a;
    b.elapsedTime = 42;
    EXPECT_EQ(a, b);
    // A missing position is ignored just like a different one.
    b.elapsedTime = std::nullopt;
    EXPECT_EQ(a, b);

    const std::function<void(NowPlayingInfo &)> changes[] = {
        [](NowPlayingInfo &i) { i.title = QStringLiteral("Other"); },
        [](NowPlayingInfo &i) { i.artist = std::nullopt; },
        [](NowPlayingInfo &i) { i.album = QString(); },
        [](NowPlayingInfo &i) { i.playing = false; },
        [](NowPlayingInfo &i) { i.duration = 201; },
        [](NowPlayingInfo &i) { i.bundleID = std::nullopt; },
    };
    for (const auto &change : changes) {
        // Changing a copy keeps a intact, so the inequality comes from this one field.
        NowPlayingInfo c = a;
        change(c);
        EXPECT_NE(a, c);
    }
}

} // namespace
} // namespace brevane
