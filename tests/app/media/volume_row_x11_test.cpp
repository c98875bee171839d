#include "app/media/volume_model.h"
#include "platform/audio/sound_server.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/qml_test_engine.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/x11_session.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// Records each volume write with the moment the model read from its clock last, the one it
// throttles by: a reading of its own here would add whatever a busy machine spends in between.
class RecordingServer final : public SoundServer
{
public:
    explicit RecordingServer(const double &modelsLastReading)
        : m_modelsLastReading(modelsLastReading)
    { }
    void setVolumeHandler(std::function<void(const OutputVolume &)> handler) override
    {
        if (handler)
            handler({.hasControl = true, .level = 0.5});
    }
    void setVolume(double level) override { writes.push_back({level, m_modelsLastReading}); }
    void setDefaultOutputChangedHandler(std::function<void()>) override { }
    void setCaptureHandlers(SamplesHandler, std::function<void(bool)>) override { }
    void startCapture() override { }
    void stopCapture() override { }

    struct Write
    {
        double level;
        double at;
    };
    std::vector<Write> writes;

private:
    const double &m_modelsLastReading;
};

// A person drags the volume slider with the mouse, on a real X display.
void runOnTheDisplay()
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    QElapsedTimer clock;
    clock.start();
    double lastReading = 0;
    RecordingServer server(lastReading);
    VolumeModel volume;
    volume.start(server, [&] { return lastReading = double(clock.nsecsElapsed()) / 1e9; });
    int changes = 0;
    QObject::connect(&volume, &VolumeModel::levelChanged, [&] { ++changes; });
    QmlTestEngine qml;
    QQuickItem *row = qml.load("import QtQuick\nimport Brevane\nVolumeRow { width: 400 }\n",
        {{u"volume"_s, QVariant::fromValue(&volume)}});
    ASSERT_NE(row, nullptr) << qml.errors().toStdString();
    ASSERT_TRUE(waitUntil([&] { return qml.window()->isExposed(); }, X11Session::kWaitMs));
    auto *slider = row->findChild<QQuickItem *>(u"volumeSlider"_s);
    ASSERT_NE(slider, nullptr);
    // Let the window manager place the window before reading where it is.
    (void)waitUntil([] { return false; }, 300);
    const QPointF start = slider->mapToGlobal(QPointF(slider->width() * 0.2, slider->height() / 2));
    const QPointF end = slider->mapToGlobal(QPointF(slider->width() * 0.8, slider->height() / 2));

    // Twenty moves 0.03 s apart: a drag of about 0.6 s.
    QStringList drag {u"mousemove"_s, QString::number(int(start.x())), QString::number(int(start.y())),
        u"mousedown"_s, u"1"_s};
    for (int step = 1; step <= 20; ++step) {
        const double x = start.x() + (end.x() - start.x()) * step / 20;
        drag << u"sleep"_s << u"0.03"_s << u"mousemove"_s << QString::number(int(x))
             << QString::number(int(start.y()));
    }
    drag << u"mouseup"_s << u"1"_s;
    QProcess person;
    person.start(u"xdotool"_s, drag);
    ASSERT_TRUE(waitUntil([&] { return person.state() == QProcess::NotRunning; }, X11Session::kWaitMs));
    ASSERT_TRUE(waitUntil([&] { return !slider->property("pressed").toBool(); }, X11Session::kWaitMs));
    (void)waitUntil([] { return false; }, 200);

    // The level followed the drag step by step; the writes came at most every
    // 0.12 s, and letting go sent the resting position.
    EXPECT_GE(changes, 10);
    ASSERT_GE(server.writes.size(), 3u);
    EXPECT_LT(server.writes.size(), 12u);
    for (size_t i = 1; i + 1 < server.writes.size(); ++i)
        EXPECT_GE(server.writes[i].at - server.writes[i - 1].at, VolumeModel::kWriteInterval) << i;
    EXPECT_DOUBLE_EQ(server.writes.back().level, volume.level());
    EXPECT_NEAR(volume.level(), 0.8, 0.1);
    EXPECT_DOUBLE_EQ(slider->property("value").toDouble(), volume.level());

    // The thumb is round: on the panel's dark ground its middle is lit and the corners of its
    // square are not.
    qml.window()->setColor(Qt::black);
    const QImage shot = qml.window()->grabWindow();
    auto *thumb = qvariant_cast<QQuickItem *>(slider->property("handle"));
    ASSERT_NE(thumb, nullptr);
    const QRect square = thumb->mapRectToScene(QRectF(0, 0, thumb->width(), thumb->height())).toRect();
    ASSERT_GE(square.width(), 10);
    const auto lightness = [&](QPoint at) { return shot.pixelColor(at).lightness(); };
    EXPECT_GT(lightness(square.center()), 200);
    for (const QPoint corner : {square.topLeft() + QPoint(1, 1), square.topRight() + QPoint(-1, 1),
             square.bottomLeft() + QPoint(1, -1), square.bottomRight() + QPoint(-1, -1)})
        EXPECT_LT(lightness(corner), 60) << corner.x() << "," << corner.y();
}

// This process draws offscreen; the slider needs a window on the display.
TEST(VolumeRowX11Test, DraggingTheSliderWritesThrottledAndTheRestingPosition)
{
    runOnAnX11Display(runOnTheDisplay, {u"xdotool"_s});
}

} // namespace
} // namespace brevane
