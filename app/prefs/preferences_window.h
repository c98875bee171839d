#pragma once

#include <QMetaObject>
#include <QSize>

#include <memory>

class QQmlEngine;
class QQuickView;

namespace brevane {

class PreferencesModel;
class Screens;

// The "Brevane Preferences" window: titled and closable, fixed at 720 x 560.
// Made on the first open and kept until the application quits, so its state
// (the selected pane and the rest of the model) survives closing, which only
// hides it. Every open, the first included, places it on the screen under the
// pointer, brings it forward and honours a requested pane.
//
// Owned by the prefs feature; main thread only.
class PreferencesWindow
{
public:
    static constexpr QSize kSize {720, 560};

    // `screens` may be null (the window then opens where the system puts it).
    PreferencesWindow(QQmlEngine &engine, PreferencesModel &model, const Screens *screens);
    ~PreferencesWindow();
    Q_DISABLE_COPY_MOVE(PreferencesWindow)

    void open();

    // None before the first open.
    [[nodiscard]] QQuickView *window() const { return m_window.get(); }

private:
    void create();

    QQmlEngine &m_engine;
    PreferencesModel &m_model;
    const Screens *m_screens;
    std::unique_ptr<QQuickView> m_window;
};

} // namespace brevane
