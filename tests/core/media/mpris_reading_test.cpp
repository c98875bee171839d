/*
 * Checks how the properties of an MPRIS media player become a Track, and which of several players
 * is followed. Reading is strict about types, because the values come from other programs over
 * D-Bus: a value of the wrong type counts as absent and is not converted. Merging applies a change
 * notice to the stored properties, whose result can then be read again. The choice of player is a
 * separate function that works on plain records.
 */
#include "core/media/mpris_reading.h"
#include "core/media/player_choice.h"

#include <limits>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using MprisReading::Track;

// Wraps the metadata the way a player publishes it, as a map nested inside the player's own
// properties.
QVariantMap playerWith(const QVariantMap &metadata, const QString &status = QStringLiteral("Playing"))
{
    return {{QStringLiteral("PlaybackStatus"), status}, {QStringLiteral("Metadata"), metadata}};
}

TEST(MprisReadingTest, ReadsOnlyTheExpectedTypes)
{
    struct Row
    {
        const char *name;
        QVariantMap properties;
        Track expected;
    };
    const QString longText(MprisReading::kMaxTextLength + 10, u'x');
    // Filled to one unit below the cap, so the two UTF-16 units of the next character fall on both
    // sides of the cut. Keeping just the first half would leave invalid text, so the expected
    // title ends one unit earlier.
    QString surrogateAtCut(MprisReading::kMaxTextLength - 1, u'y');
    surrogateAtCut += QString::fromUtf8("\xf0\x9f\x8e\xb5"); // a pair straddling the cap
    // The length is in microseconds, 215500000 giving 215.5 seconds, and may be signed or
    // unsigned. A length of zero or NaN leaves no duration, and a track id that is not an object
    // path is dropped. Fields not named in an expected Track keep their defaults, so the
    // comparison also proves that they stayed unset.
    const Row rows[] = {
        {"a full track",
            playerWith({{"xesam:title", "Song"}, {"xesam:artist", QStringList {"A", "B"}},
                {"xesam:album", "LP"}, {"mpris:length", qlonglong(215'500'000)},
                {"mpris:artUrl", "file:///tmp/a.png"}, {"mpris:trackid", "/org/mpd/Track/1"}}),
            Track {.title = "Song",
                .artist = "A, B",
                .album = "LP",
                .playing = true,
                .duration = 215.5,
                .artUrl = "file:///tmp/a.png",
                .trackId = "/org/mpd/Track/1"}},
        {"paused, a single artist as text, unsigned length",
            playerWith(
                {{"xesam:title", "Song"}, {"xesam:artist", "A"}, {"mpris:length", qulonglong(1'000'000)}},
                "Paused"),
            Track {.title = "Song", .artist = "A", .duration = 1.0}},
        {"wrong types count as absent",
            playerWith({{"xesam:title", 5}, {"xesam:artist", 7}, {"xesam:album", QStringList {"LP"}},
                {"mpris:length", "215"}, {"mpris:artUrl", 1}, {"mpris:trackid", "NoTrack"}}),
            Track {.playing = true}},
        {"empty artists, zero length, empty art",
            playerWith({{"xesam:title", "Song"}, {"xesam:artist", QStringList {"", ""}}, {"mpris:length", 0},
                {"mpris:artUrl", ""}}),
            Track {.title = "Song", .playing = true}},
        {"not-a-number length",
            playerWith({{"xesam:title", "S"}, {"mpris:length", std::numeric_limits<double>::quiet_NaN()}}),
            Track {.title = "S", .playing = true}},
        {"status not text, metadata not a map",
            QVariantMap {{"PlaybackStatus", 1}, {"Metadata", QStringList {"xesam:title"}}}, Track {}},
        {"long text is capped", playerWith({{"xesam:title", longText}}),
            Track {.title = longText.left(MprisReading::kMaxTextLength), .playing = true}},
        {"no half surrogate at the cut", playerWith({{"xesam:title", surrogateAtCut}}),
            Track {.title = surrogateAtCut.left(MprisReading::kMaxTextLength - 1), .playing = true}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MprisReading::read(row.properties), row.expected);
    }
}

TEST(MprisReadingTest, ChangedValuesReplaceAndInvalidatedOnesGo)
{
    QVariantMap properties {
        {"PlaybackStatus", "Playing"}, {"Metadata", QVariantMap {{"xesam:title", "A"}}}, {"Volume", 1.0}};
    // The changed status replaces the old one and Rate is added. Metadata is removed because it is
    // listed as invalidated, the unknown name Missing does no harm, and Volume, mentioned in
    // neither list, survives.
    MprisReading::merge(properties, {{"PlaybackStatus", "Paused"}, {"Rate", 1.0}}, {"Metadata", "Missing"});
    EXPECT_EQ(properties, (QVariantMap {{"PlaybackStatus", "Paused"}, {"Rate", 1.0}, {"Volume", 1.0}}));
}

TEST(MprisReadingTest, DesktopEntryIsABareId)
{
    // Dots, underscores and dashes are allowed inside an id.
    for (const char *id : {"mpv", "org.example.Player", "vlc_2-x"})
        EXPECT_TRUE(MprisReading::isDesktopFileId(QString::fromUtf8(id))) << id;
    // An id that could leave the directory it is looked up in must fail, so slashes, a leading dot
    // and double dots are refused, as are blanks, line breaks and letters outside ASCII.
    for (const char *id : {"", "../../etc/passwd", "/usr/share/applications/mpv", "a/b", "..", ".hidden",
             "a..b", "a b", "a\nb", "\xc3\xa9"})
        EXPECT_FALSE(MprisReading::isDesktopFileId(QString::fromUtf8(id))) << id;
    // The characters are valid, so only the length of 256 can be the reason for refusal.
    EXPECT_FALSE(MprisReading::isDesktopFileId(QString(256, u'a')));
}

TEST(PlayerChoiceTest, FollowsTheLatestStarterElseTheLastActive)
{
    using PlayerChoice::Player;
    struct Row
    {
        const char *name;
        QList<Player> players;
        std::optional<QString> expected;
    };
    // After the id come whether the player is playing, when it started and when it was last
    // active, the last two as growing numbers. Playing beats activity: a with activity 1 wins over
    // the paused b with 9. Between two playing ones the start decides, so 7 beats 5 although a was
    // active later. With none playing the start is ignored and the highest activity wins, 8 over 6
    // and 2.
    const Row rows[] = {
        {"no players", {}, std::nullopt},
        {"one paused player", {{"a", false, 0, 3}}, "a"},
        {"the playing one over a more recently active paused one", {{"a", true, 1, 1}, {"b", false, 0, 9}},
            "a"},
        {"the most recent starter of two playing", {{"a", true, 5, 9}, {"b", true, 7, 7}}, "b"},
        {"none playing: the last active", {{"a", false, 5, 6}, {"b", false, 7, 8}, {"c", false, 0, 2}}, "b"},
        {"ties go to the first listed", {{"a", false, 0, 4}, {"b", false, 0, 4}}, "a"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PlayerChoice::followed(row.players), row.expected);
    }
}

} // namespace
} // namespace brevane
