#include "app/media/audio_levels_model.h"
#include "app/media/volume_model.h"
#include "tests/fakes/fake_sound_server.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/qml_test_engine.h"

#include <QQuickItem>

#include <cmath>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

constexpr char kEqualizer[] = "import QtQuick\nimport Brevane\nEqualizerView {}\n";

QList<QQuickItem *> fills(QQuickItem *root)
{
    QList<QQuickItem *> bars;
    for (int i = 0; i < AudioLevelsModel::kBandCount; ++i) {
        auto *slot = root->findChild<QQuickItem *>(u"equalizerBar%1"_s.arg(i));
        if (!slot) {
            // Repeater delegates are visual children, not QObject children.
            for (QQuickItem *row : root->childItems())
                for (QQuickItem *item : row->childItems())
                    if (item->objectName() == u"equalizerBar%1"_s.arg(i))
                        slot = item;
        }
        bars.append(slot ? slot->childItems().value(0) : nullptr);
    }
    return bars;
}

double alphaOf(QQuickItem *slot)
{
    return slot->parentItem()->property("tint").value<QColor>().alphaF();
}

TEST(EqualizerViewTest, ShowsRestingBarsLiveLevelsOrTheWave)
{
    QmlTestEngine qml;
    AudioLevelsModel levels;
    QQuickItem *view = qml.load(kEqualizer, {{u"audioLevels"_s, QVariant::fromValue(&levels)}});
    ASSERT_NE(view, nullptr) << qml.errors().toStdString();
    EXPECT_DOUBLE_EQ(view->implicitWidth(), 151.5);
    EXPECT_DOUBLE_EQ(view->implicitHeight(), 28);
    const QList<QQuickItem *> bars = fills(view);
    ASSERT_FALSE(bars.contains(nullptr));

    // Not playing: flat 3-pt bars at the lowest opacity, whatever the levels.
    levels.setActive(true);
    levels.setLevels(QList<double>(28, 0.8));
    for (QQuickItem *bar : bars) {
        EXPECT_DOUBLE_EQ(bar->height(), 3);
        EXPECT_NEAR(alphaOf(bar), 0.4, 0.01);
    }

    // Playing and live: 3 + 24 x the level, clamped.
    QList<double> live(28, 0.5);
    live[1] = 1.4;
    live[2] = -0.2;
    levels.setLevels(live);
    view->setProperty("playing", true);
    EXPECT_DOUBLE_EQ(bars[0]->height(), 15);
    EXPECT_DOUBLE_EQ(bars[1]->height(), 27);
    EXPECT_NEAR(alphaOf(bars[1]), 1.0, 0.01);
    EXPECT_DOUBLE_EQ(bars[2]->height(), 3);

    // Live but not a full set: the decorative wave, which moves.
    levels.setLevels(QList<double>(27, 0.5));
    const double before = bars[5]->height();
    EXPECT_TRUE(waitUntil([&] { return bars[5]->height() != before; }, 2000));
    for (QQuickItem *bar : bars) {
        EXPECT_GE(bar->height(), 3);
        EXPECT_LE(bar->height(), 27);
    }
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
