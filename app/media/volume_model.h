#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brevane {

// The output volume. This much is what the notch surface reads of it and sends
// it. Reading and applying the output device's volume come with the audio work
// itself; until then set() only publishes the level.
//
// One instance, made by the application shell; main thread only.
class VolumeModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one volume model")
    Q_PROPERTY(double level READ level NOTIFY levelChanged FINAL)
    Q_PROPERTY(bool hasVolumeControl READ hasVolumeControl NOTIFY hasVolumeControlChanged FINAL)

public:
    explicit VolumeModel(QObject *parent = nullptr);
    ~VolumeModel() override;
    Q_DISABLE_COPY_MOVE(VolumeModel)

    // The output volume, 0 to 1; 0.5 until the first reading.
    [[nodiscard]] double level() const { return m_level; }
    // True until the output proves to have no volume control.
    [[nodiscard]] bool hasVolumeControl() const { return m_hasVolumeControl; }
    void setHasVolumeControl(bool value);

    // Publishes `volume`, held within 0 to 1, as the level at once. Applying
    // it to the output (at most every 0.12 s when `throttled`) comes with the
    // audio work.
    Q_INVOKABLE void set(double volume, bool throttled);

Q_SIGNALS:
    void levelChanged();
    void hasVolumeControlChanged();

private:
    double m_level = 0.5;
    bool m_hasVolumeControl = true;
};

} // namespace brevane
