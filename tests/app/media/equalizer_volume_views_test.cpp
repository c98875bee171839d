#include "app/media/audio_levels_model.h"
#include "app/media/equalizer_bars.h"
#include "app/media/volume_model.h"
#include "tests/fakes/fake_sound_server.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/qml_test_engine.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The equalizer on black beside the row it replaced, a rectangle per bar as
// Qt Quick drew it, both `offset` from whole pixels. The rectangles show
// `shown` (a level per bar).
constexpr char kSideBySide[] = R"(import QtQuick
import Brevane
Rectangle {
    width: 200; height: 100; color: "black"
    required property AudioLevelsModel levels
    property bool playing
    property real offset
    property var shown: []
    EqualizerView { objectName: "view"; x: 10 + parent.offset; y: 10 + parent.offset
                    audioLevels: parent.levels; playing: parent.playing }
    Row {
        x: 10 + parent.offset; y: 60 + parent.offset; height: 28; spacing: 2.5
        Repeater {
            model: 28
            delegate: Item {
                id: slot
                required property int index
                readonly property real level: parent.parent.shown.length === 28 ? parent.parent.shown[index] : 0
                readonly property color tint: Qt.rgba(BrevanePalette.accentViolet.r, BrevanePalette.accentViolet.g,
                                                      BrevanePalette.accentViolet.b, 0.4 + 0.6 * level)
                width: 3; height: 28
                Rectangle {
                    anchors.centerIn: parent
                    width: 3; height: 3 + 24 * slot.level; radius: 1.5
                    gradient: Gradient {
                        GradientStop { position: 0; color: slot.tint }
                        GradientStop { position: 1; color: Qt.rgba(slot.tint.r, slot.tint.g, slot.tint.b,
                                                                   slot.tint.a * 0.55) }
                    }
                }
            }
        }
    }
}
)";

// Rows of bar `index` that are not black, in the column through its middle.
int litRows(const QImage &shot, double left, double top, int index)
{
    const int x = static_cast<int>(left + index * 5.5 + 1.5);
    int lit = 0;
    for (int y = static_cast<int>(top) - 2; y < static_cast<int>(top) + 31; ++y)
        lit += shot.pixel(x, y) != qRgb(0, 0, 0);
    return lit;
}

// The largest difference of one colour channel between two pictures of a size.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

struct EqualizerScene
{
    QmlTestEngine qml;
    AudioLevelsModel levels;
    QQuickItem *root = nullptr;
    EqualizerBars *bars = nullptr;

    EqualizerScene()
    {
        root = qml.load(kSideBySide, {{u"levels"_s, QVariant::fromValue(&levels)}});
        if (root)
            bars = root->findChild<EqualizerBars *>(u"equalizerBars"_s);
    }
    QImage shot() { return qml.window()->grabWindow(); }
};

TEST(EqualizerViewTest, ShowsRestingBarsLiveLevelsOrTheWave)
{
    EqualizerScene scene;
    ASSERT_NE(scene.root, nullptr) << scene.qml.errors().toStdString();
    ASSERT_NE(scene.bars, nullptr);
    auto *view = scene.root->findChild<QQuickItem *>(u"view"_s);
    EXPECT_DOUBLE_EQ(view->implicitWidth(), 151.5);
    EXPECT_DOUBLE_EQ(view->implicitHeight(), 28);

    // Not playing: flat 3-pt bars, whatever the levels.
    scene.levels.setActive(true);
    scene.levels.setLevels(QList<double>(28, 0.8));
    QImage shot = scene.shot();
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ(litRows(shot, 10, 10, i), 3) << "bar " << i;
    const QRgb resting = shot.pixel(11, 24);

    // Playing and live: 3 + 24 x the level, clamped; a louder bar is brighter.
    QList<double> live(28, 0.5);
    live[1] = 1.4;
    live[2] = -0.2;
    scene.levels.setLevels(live);
    scene.root->setProperty("playing", true);
    shot = scene.shot();
    EXPECT_EQ(litRows(shot, 10, 10, 0), 15);
    EXPECT_EQ(litRows(shot, 10, 10, 1), 27);
    EXPECT_EQ(litRows(shot, 10, 10, 2), 3);
    EXPECT_GT(qGray(shot.pixel(17, 11)), qGray(shot.pixel(11, 17)));
    EXPECT_GT(qGray(shot.pixel(11, 17)), qGray(resting));

    // Live but not a full set: the decorative wave, which moves.
    scene.levels.setLevels(QList<double>(27, 0.5));
    const QImage before = scene.shot();
    EXPECT_TRUE(waitUntil([&] { return scene.shot() != before; }, 2000));
    shot = scene.shot();
    for (int i = 0; i < 28; ++i) {
        EXPECT_GE(litRows(shot, 10, 10, i), 3) << "bar " << i;
        EXPECT_LE(litRows(shot, 10, 10, i), 28) << "bar " << i;
    }
}

// One picture in place of a rectangle per bar, pixel for pixel, wherever the
// row falls between whole pixels.
TEST(EqualizerViewTest, DrawsWhatTheRowOfRectanglesDrew)
{
    EqualizerScene scene;
    ASSERT_NE(scene.root, nullptr) << scene.qml.errors().toStdString();
    QList<double> live;
    for (int i = 0; i < 28; ++i)
        live.append(std::abs(std::sin(i * 0.7)) * (i % 5 == 0 ? 1.0 : 0.93));
    QList<QVariant> shown;
    for (double level : live)
        shown.append(level);

    const struct
    {
        bool playing;
        double offset;
    } cases[] = {{false, 0}, {true, 0}, {true, 0.5}, {true, 0.25}, {true, 0.75}, {false, 0.5}};
    scene.levels.setActive(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "playing " << c.playing << ", offset " << c.offset);
        scene.root->setProperty("offset", c.offset);
        scene.root->setProperty("playing", c.playing);
        scene.root->setProperty("shown", c.playing ? shown : QList<QVariant>());
        scene.levels.setLevels(live);
        const QImage shot = scene.shot();
        EXPECT_LE(largestDifference(shot.copy(5, 5, 165, 40), shot.copy(5, 55, 165, 40)), 1);
    }
}

// A change of levels that would leave every pixel as it was repaints nothing.
TEST(EqualizerViewTest, RepaintsOnlyWhenThePictureChanges)
{
    EqualizerScene scene;
    ASSERT_NE(scene.root, nullptr) << scene.qml.errors().toStdString();
    scene.levels.setActive(true);
    scene.levels.setLevels(QList<double>(28, 0.5));
    int repaints = scene.bars->repaintsForTesting();

    // At rest the levels move and the bars do not.
    scene.levels.setLevels(QList<double>(28, 0.7));
    EXPECT_EQ(scene.bars->repaintsForTesting(), repaints);

    scene.root->setProperty("playing", true);
    EXPECT_EQ(scene.bars->repaintsForTesting(), ++repaints);
    // Far less than a pixel or a step of colour.
    scene.levels.setLevels(QList<double>(28, 0.7 + 1e-9));
    EXPECT_EQ(scene.bars->repaintsForTesting(), repaints);
    scene.levels.setLevels(QList<double>(28, 0.75));
    EXPECT_EQ(scene.bars->repaintsForTesting(), ++repaints);
}

TEST(VolumeRowTest, ShowsTheSpeakerAndTheSliderAtTheLevel)
{
    QmlTestEngine qml;
    FakeSoundServer server;
    VolumeModel volume;
    volume.start(server, [] { return 100.0; });
    server.report({.hasControl = true, .level = 0.001});
    QQuickItem *row = qml.load("import QtQuick\nimport Brevane\nVolumeRow { width: 220 }\n",
        {{u"volume"_s, QVariant::fromValue(&volume)}});
    ASSERT_NE(row, nullptr) << qml.errors().toStdString();
    auto *symbol = row->findChild<QQuickItem *>(u"volumeSymbol"_s);
    auto *slider = row->findChild<QQuickItem *>(u"volumeSlider"_s);
    ASSERT_NE(symbol, nullptr);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(symbol->property("name").toString(), u"speaker.slash.fill"_s);
    server.report({.hasControl = true, .level = 0.0011});
    EXPECT_EQ(symbol->property("name").toString(), u"speaker.wave.2.fill"_s);
    EXPECT_NEAR(slider->property("value").toDouble(), 0.0011, 1e-9);
}

} // namespace
} // namespace brevane
