/*
 * Loads the NowPlayingSection QML item on top of three real models and checks both directions:
 * what the item shows for a given model state, and what clicks and calls on it do to the models.
 * Tests set model values directly, find items by objectName in the visual tree and read their
 * properties straight away, with no waiting in between. Most tests load the section once and then
 * change the models under it, so they also cover updates of an item that already exists.
 */
#include "app/media/audio_levels_model.h"
#include "app/media/lyrics_model.h"
#include "app/media/now_playing_model.h"
#include "tests/fakes/qml_test_engine.h"

#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

constexpr char kSection[] = "import QtQuick\nimport Brevane\nNowPlayingSection { width: 360 }\n";

// Repeater delegates are visual children only: search the item tree.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    // Depth first in child order, so the first match wins if a name occurs twice.
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Takes scene coordinates, which are also the window's local ones, so the same point serves as
// both. sendEvent delivers directly, so the handlers have run when this returns.
void clickAt(QQuickWindow *window, QPointF at)
{
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The buttons argument is the state after the event: left is held after the press and
        // nothing after the release.
        QMouseEvent event(type, at, at, window->mapToGlobal(at), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
    }
}

// A missing item, a hidden one and one with empty text all give an empty string. Visibility
// includes the parents, so text inside a hidden block counts as hidden.
QString textOf(QQuickItem *root, const QString &name)
{
    QQuickItem *item = findItem(root, name);
    return item && item->isVisible() ? item->property("text").toString() : QString();
}

class NowPlayingSectionTest : public ::testing::Test
{
protected:
    QQuickItem *load()
    {
        QQuickItem *section = qml.load(kSection,
            {{u"nowPlaying"_s, QVariant::fromValue(&nowPlaying)}, {u"lyrics"_s, QVariant::fromValue(&lyrics)},
                {u"audioLevels"_s, QVariant::fromValue(&levels)}});
        // ASSERT cannot be used in a function that returns a value, so each caller repeats the
        // null check with ASSERT_NE.
        EXPECT_NE(section, nullptr) << qml.errors().toStdString();
        return section;
    }
    // Replaces the whole track info. A duration of nullopt means the length is unknown, which the
    // tests keep apart from a length of 0.
    void play(
        std::optional<double> duration = 200, std::optional<QString> artist = u"Band"_s, bool playing = true)
    {
        nowPlaying.setInfo(NowPlayingInfo {
            .title = u"Song"_s, .artist = std::move(artist), .playing = playing, .duration = duration});
    }

    NowPlayingModel nowPlaying;
    LyricsModel lyrics;
    AudioLevelsModel levels;
    // Goes first: its items watch the models.
    QmlTestEngine qml;
};

TEST_F(NowPlayingSectionTest, ShowsNothingWithoutATrack)
{
    QQuickItem *section = load();
    ASSERT_NE(section, nullptr);
    EXPECT_FALSE(section->isVisible());
    // Checked apart from visibility, because hiding an item does not by itself reset its implicit
    // height.
    EXPECT_EQ(section->implicitHeight(), 0);
    play();
    EXPECT_TRUE(section->isVisible());
    EXPECT_GT(section->implicitHeight(), 112);
}

TEST_F(NowPlayingSectionTest, ShowsArtworkBadgeArtistAndProgressOnlyWhenThere)
{
    // Set before loading, so this covers the item's initial state; the later calls cover updates.
    play(std::nullopt, u""_s);
    QQuickItem *section = load();
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(findItem(section, u"artworkPlaceholder"_s)->isVisible());
    EXPECT_FALSE(findItem(section, u"appBadge"_s)->isVisible());
    EXPECT_EQ(textOf(section, u"nowPlayingTitle"_s), u"Song");
    EXPECT_FALSE(findItem(section, u"nowPlayingArtist"_s)->isVisible()) << "an empty artist shows no line";
    EXPECT_FALSE(findItem(section, u"progressBar"_s)->isVisible()) << "no length, no bar";

    QImage art(16, 16, QImage::Format_ARGB32);
    art.fill(Qt::green);
    nowPlaying.setArtwork(art);
    nowPlaying.setAppIcon(art);
    play(0.0, u"Band"_s);
    EXPECT_FALSE(findItem(section, u"artworkPlaceholder"_s)->isVisible());
    EXPECT_TRUE(findItem(section, u"appBadge"_s)->isVisible());
    EXPECT_EQ(textOf(section, u"nowPlayingArtist"_s), u"Band");
    EXPECT_FALSE(findItem(section, u"progressBar"_s)->isVisible()) << "a length of 0 is no length";

    play(100);
    QQuickItem *bar = findItem(section, u"progressBar"_s);
    EXPECT_TRUE(bar->isVisible());
    // 25 of 100 s fills a quarter of the bar. 130 s lies past the end, so the fill stops at the
    // full width and the percentage at 100.
    nowPlaying.setDisplayElapsed(25);
    EXPECT_DOUBLE_EQ(findItem(section, u"progressFill"_s)->width(), bar->width() / 4);
    nowPlaying.setDisplayElapsed(130);
    EXPECT_DOUBLE_EQ(findItem(section, u"progressFill"_s)->width(), bar->width());
    EXPECT_EQ(bar->property("percent").toInt(), 100);
}

TEST_F(NowPlayingSectionTest, ShowsUpToThreeLyricLinesAroundTheCurrentOne)
{
    play();
    QQuickItem *section = load();
    ASSERT_NE(section, nullptr);
    // The answer to the lookup arrives after the track.
    lyrics.setLines({{10, u"first"_s}, {20, u"second"_s}, {30, u"third"_s}});
    struct Row
    {
        double elapsed;
        QStringList shown; // rows above, at and below the current line
    };
    // The line starting at 10 is not yet current at 9.7 but already is at 9.9, so lines switch
    // slightly early. At 45 the last line stays current and nothing follows it.
    const Row rows[] = {
        {9.7, {}},
        {9.9, {u""_s, u"first"_s, u"second"_s}},
        {20, {u"first"_s, u"second"_s, u"third"_s}},
        {45, {u"second"_s, u"third"_s, u""_s}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.elapsed);
        nowPlaying.setDisplayElapsed(row.elapsed);
        QQuickItem *block = findItem(section, u"lyricsBlock"_s);
        EXPECT_EQ(block->isVisible(), !row.shown.isEmpty());
        if (row.shown.isEmpty())
            continue;
        QStringList shown;
        // Rows before the first or after the last line read as empty here, matching the empty
        // strings in the table.
        for (int i = 0; i < 3; ++i)
            shown.append(textOf(section, u"lyricLine%1"_s.arg(i)));
        EXPECT_EQ(shown, row.shown);
        EXPECT_EQ(
            findItem(section, u"lyricLine1"_s)->property("font").value<QFont>().weight(), QFont::DemiBold);
    }
}

TEST_F(NowPlayingSectionTest, ControlsSendCommandsAndTheBarSeeks)
{
    play(200);
    QQuickItem *section = load();
    ASSERT_NE(section, nullptr);
    // The symbol and label name what a click would do, not the current state: a playing track
    // shows pause. The pointer stays in use after play() because the same button is updated.
    QQuickItem *playPause = findItem(section, u"playPauseButton"_s);
    EXPECT_EQ(playPause->property("symbol").toString(), u"pause.fill");
    EXPECT_EQ(playPause->property("label").toString(), u"Pause");
    play(200, u"Band"_s, false);
    EXPECT_EQ(playPause->property("symbol").toString(), u"play.fill");
    EXPECT_EQ(playPause->property("label").toString(), u"Play");

    // A click seeks to where it lands; the model shows the target at once.
    QQuickItem *bar = findItem(section, u"progressBar"_s);
    struct Row
    {
        double x;
        double seconds;
    };
    for (const Row &row : {Row {0.5, 100}, Row {0, 0}, Row {1, 200}}) {
        SCOPED_TRACE(row.x);
        // Position 1 would land exactly on the right edge, so it is pulled 0.01 inside the bar.
        const QPointF at = bar->mapToScene(QPointF(std::min(row.x * bar->width(), bar->width() - 0.01), 6));
        clickAt(qml.window(), at);
        // The tolerance is what one pixel of the bar is worth: at a width of 320 it would be 200 /
        // 320 = 0.625 s.
        EXPECT_NEAR(nowPlaying.displayElapsed(), row.seconds, 200.0 / bar->width());
    }

    // The adjustable action moves by 5 % of the length, within it.
    play(100);
    // Both steps overshoot: 98 + 5 would be 103 and stops at 100, and 2 - 5 would be -3 and stops
    // at 0.
    for (const auto &[from, step, to] : {std::tuple {98.0, 0.05, 100.0}, std::tuple {2.0, -0.05, 0.0}}) {
        nowPlaying.setDisplayElapsed(from);
        // A QML function takes its arguments as QVariant. If the call found no match, the position
        // would stay at its starting value and the check below would fail.
        QMetaObject::invokeMethod(bar, "seekBy", Q_ARG(QVariant, step));
        EXPECT_DOUBLE_EQ(nowPlaying.displayElapsed(), to);
    }
}

TEST_F(NowPlayingSectionTest, TellsTheAudioLevelsWhileTheEqualizerIsOnScreen)
{
    // The test never sets eqVisible itself; the loaded section has to report it to the model.
    QQuickItem *section = load();
    ASSERT_NE(section, nullptr);
    EXPECT_FALSE(levels.eqVisible()) << "nothing plays: no equalizer";
    play();
    EXPECT_TRUE(levels.eqVisible());
    nowPlaying.setInfo(std::nullopt);
    EXPECT_FALSE(levels.eqVisible());
    play();
    EXPECT_TRUE(levels.eqVisible());
    // The track is still set here, so only the item's destruction can turn the flag off. Without
    // that, the model would go on believing the equalizer is on screen.
    delete section;
    EXPECT_FALSE(levels.eqVisible());
}

} // namespace
} // namespace brevane
