#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <limits>

namespace brevane {

class SoundServer;
struct OutputVolume;

// The output volume: mirrors the default output's volume from the sound
// server and sends the volume slider's moves to it, throttled, with an echo
// guard so the server's answers to our own writes do not pull the slider
// back.
//
// One instance, made by the application shell; main thread only.
class VolumeModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one volume model")
    Q_PROPERTY(double level READ level NOTIFY levelChanged FINAL)
    // The speaker symbol the volume row shows for `level`.
    Q_PROPERTY(QString symbol READ symbol NOTIFY levelChanged FINAL)
    Q_PROPERTY(bool hasVolumeControl READ hasVolumeControl NOTIFY hasVolumeControlChanged FINAL)

public:
    // Writes reach the server at most this often while throttled.
    static constexpr double kWriteInterval = 0.12;
    // Readings this soon after our own last write are our echo: dropped.
    static constexpr double kEchoGuard = 1.0;

    explicit VolumeModel(QObject *parent = nullptr);
    ~VolumeModel() override;
    Q_DISABLE_COPY_MOVE(VolumeModel)

    // Follows `server` from now on (it must outlive the model or stop()).
    // `monotonicSeconds` is the clock of the throttle and the echo guard: a
    // clock that never jumps, so that setting the wall clock back does not
    // drop volume changes for the length of the jump.
    void start(SoundServer &server, std::function<double()> monotonicSeconds);
    // Stops following; set() then only publishes.
    void stop();

    // The output volume, 0 to 1; 0.5 until the first reading.
    [[nodiscard]] double level() const { return m_level; }
    [[nodiscard]] QString symbol() const;
    // True until the output proves to have no volume control.
    [[nodiscard]] bool hasVolumeControl() const { return m_hasVolumeControl; }
    void setHasVolumeControl(bool value);

    // Publishes `volume`, held within 0 to 1, as the level at once, and sends
    // it to the output unless `throttled` and the last write is less than
    // 0.12 s old. A value that is not finite is ignored.
    Q_INVOKABLE void set(double volume, bool throttled);

Q_SIGNALS:
    void levelChanged();
    void hasVolumeControlChanged();

private:
    void onReading(const OutputVolume &volume);
    void setLevel(double level);
    [[nodiscard]] double now() const;

    double m_level = 0.5;
    bool m_hasVolumeControl = true;
    SoundServer *m_server = nullptr;
    std::function<double()> m_clock;
    double m_lastSet = -std::numeric_limits<double>::infinity();
};

} // namespace brevane
