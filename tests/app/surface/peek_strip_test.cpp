/*
 * Loads a peek strip on its own, without the notch view around it, and drives it through the rig's
 * now-playing model. The fixture's play() sets a track and settles, after which the tests read the
 * strip's visibility, texts and the log of sizes it has reported.
 */
#include "tests/app/surface/notch_view_rig.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The handler logs each report as text, so 280 by 46 becomes "280x46"; the list keeps order and
// repeats, which lets a test see an unwanted second report.
constexpr char kStrip[] = R"(import QtQuick
import Brevane
PeekStrip {
    property var sizes: []
    onSizeReported: (width, height) => sizes = sizes.concat([width + "x" + height])
})";

struct PeekStripTest : ::testing::Test
{
    void SetUp() override
    {
        strip = rig.load(kStrip, {{u"nowPlaying"_s, QVariant::fromValue<QObject *>(&rig.nowPlaying)}});
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use strip
        // without a null check.
        ASSERT_NE(strip, nullptr) << rig.errors.toStdString();
        rig.settle();
    }

    [[nodiscard]] QStringList sizes() const { return strip->property("sizes").toStringList(); }
    void play(const QString &title, const std::optional<QString> &artist, bool playing)
    {
        rig.nowPlaying.setInfo(NowPlayingInfo {.title = title, .artist = artist, .playing = playing});
        rig.settle();
    }

    NotchViewRig rig;
    QQuickItem *strip = nullptr;
};

TEST_F(PeekStripTest, ReportsItsSizeOnlyWhileATrackShows)
{
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(sizes(), QStringList()) << "no track: no report";
    play(u"Song"_s, u"Band"_s, true);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(sizes(), QStringList {u"280x46"_s});
    // The log is never cleared, so an unchanged list proves that a new title and a pause caused no
    // further report.
    play(u"Other song"_s, u"Band"_s, false);
    EXPECT_EQ(sizes(), QStringList {u"280x46"_s}) << "still on screen";
    rig.nowPlaying.setInfo(std::nullopt);
    rig.settle();
    EXPECT_EQ(sizes(), (QStringList {u"280x46"_s, u"0x0"_s}));
    // Switched off before the track arrives: a strip still active would log a second "280x46"
    // after the "0x0".
    strip->setProperty("active", false);
    play(u"Song"_s, u"Band"_s, true);
    EXPECT_EQ(sizes(), (QStringList {u"280x46"_s, u"0x0"_s})) << "not shown by the host";
}

TEST_F(PeekStripTest, LabelTitleArtistAndStateSymbol)
{
    struct Case
    {
        const char *name;
        std::optional<QString> artist;
        bool playing;
        const char *label;
        bool artistLine;
        const char *symbol;
    };
    // An empty artist must read like a missing one: no "by" in the label and no artist line.
    const Case cases[] = {
        {"playing with an artist", u"M83"_s, true, "Now playing: Midnight City by M83", true, "waveform"},
        {"paused with an artist", u"M83"_s, false, "Now playing: Midnight City by M83", true, "pause.fill"},
        {"an empty artist", u""_s, true, "Now playing: Midnight City", false, "waveform"},
        {"no artist", std::nullopt, false, "Now playing: Midnight City", false, "pause.fill"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        play(u"Midnight City"_s, c.artist, c.playing);
        EXPECT_EQ(accessibleName(strip), QString::fromLatin1(c.label));
        EXPECT_EQ(child(strip, "peekTitle")->property("text").toString(), u"Midnight City"_s);
        EXPECT_EQ(child(strip, "peekArtist")->isVisible(), c.artistLine);
        EXPECT_EQ(
            child(strip, "peekStateSymbol")->property("name").toString(), QString::fromLatin1(c.symbol));
    }
    EXPECT_FALSE(strip->isEnabled()) << "clicks pass through";
    // The last case has no artist line, yet the size stays the full 280 by 46.
    EXPECT_EQ(strip->width(), 280);
    EXPECT_EQ(strip->height(), 46);
}

} // namespace
} // namespace brevane
