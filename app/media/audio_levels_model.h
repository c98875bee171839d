#pragma once

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brevane {

// The equalizer's band levels from the system audio output. This much is what
// the notch surface reads of it and sets on it. Capturing the audio comes with
// the audio work itself; until then the levels are set from outside.
//
// One instance, made by the application shell; main thread only.
class AudioLevelsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one audio-levels model")
    Q_PROPERTY(QList<double> levels READ levels NOTIFY levelsChanged FINAL)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged FINAL)
    // Set by the shell while something plays, and by the panel while the
    // equalizer is on screen; together they decide whether the capture runs.
    Q_PROPERTY(bool wantsRun READ wantsRun WRITE setWantsRun NOTIFY wantsRunChanged FINAL)
    Q_PROPERTY(bool eqVisible READ eqVisible WRITE setEqVisible NOTIFY eqVisibleChanged FINAL)

public:
    static constexpr int kBandCount = 28;

    explicit AudioLevelsModel(QObject *parent = nullptr);
    ~AudioLevelsModel() override;
    Q_DISABLE_COPY_MOVE(AudioLevelsModel)

    // 28 band levels, each 0 to 1; all 0 at start.
    [[nodiscard]] const QList<double> &levels() const { return m_levels; }
    void setLevels(const QList<double> &levels);
    // True while the system-audio capture runs.
    [[nodiscard]] bool active() const { return m_active; }
    void setActive(bool active);

    [[nodiscard]] bool wantsRun() const { return m_wantsRun; }
    void setWantsRun(bool value);
    [[nodiscard]] bool eqVisible() const { return m_eqVisible; }
    void setEqVisible(bool value);

    // Starts the capture when wantsRun and eqVisible both hold and tears it
    // down when they do not. Does nothing until the audio is captured.
    Q_INVOKABLE void updateRunning();

Q_SIGNALS:
    void levelsChanged();
    void activeChanged();
    void wantsRunChanged();
    void eqVisibleChanged();

private:
    QList<double> m_levels = QList<double>(kBandCount, 0.0);
    bool m_active = false;
    bool m_wantsRun = false;
    bool m_eqVisible = false;
};

} // namespace brevane
