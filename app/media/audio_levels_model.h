#pragma once

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>
#include <memory>

namespace brevane {

class Scheduler;
class ScheduledWork;
class SoundServer;

// The equalizer's band levels from the system audio output: while something
// plays and an equalizer is on screen, the sound server captures what the
// default output plays; each 1024-sample frame of its first channel is
// analysed on the capture thread into 28 smoothed levels, published on the
// main thread at most every 0.033 s.
//
// One instance, made by the application shell. Its properties and operations
// belong to the main thread; the analysis state belongs to the capture thread.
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
    // Levels reach the main thread at most this often.
    static constexpr double kPublishInterval = 0.033;
    // A burst of output changes rebuilds the capture once, this long after the last.
    static constexpr double kRebuildDelay = 0.6;

    explicit AudioLevelsModel(QObject *parent = nullptr);
    ~AudioLevelsModel() override;
    Q_DISABLE_COPY_MOVE(AudioLevelsModel)

    // Takes the capture from `server`, which must outlive the model or stop().
    // `scheduler` runs the rebuild after an output change; `monotonicSeconds`
    // is the publish throttle's clock, read on the capture thread, so it must
    // be safe to call there and never jump.
    void start(SoundServer &server, Scheduler &scheduler, std::function<double()> monotonicSeconds);
    // Ends any capture and lets go of the server.
    void stop();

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
    // down when they do not. Does nothing before start().
    Q_INVOKABLE void updateRunning();

    // Analysis frames the capture thread has completed.
    [[nodiscard]] int framesAnalysedForTesting() const { return m_framesAnalysed.load(); }

Q_SIGNALS:
    void levelsChanged();
    void activeChanged();
    void wantsRunChanged();
    void eqVisibleChanged();

private:
    struct Analysis;

    void onDefaultOutputChanged();
    void rebuild();

    QList<double> m_levels = QList<double>(kBandCount, 0.0);
    bool m_active = false;
    bool m_wantsRun = false;
    bool m_eqVisible = false;
    bool m_captureWanted = false;
    SoundServer *m_server = nullptr;
    Scheduler *m_scheduler = nullptr;
    std::unique_ptr<ScheduledWork> m_rebuild;
    std::unique_ptr<Analysis> m_analysis; // touched on the capture thread only, once started
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    std::atomic<int> m_framesAnalysed {0};
};

} // namespace brevane
