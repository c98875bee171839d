#pragma once

#include <QMetaObject>
#include <QSize>

#include <memory>

class QQmlEngine;
class QQuickView;

namespace brevane {

class HistoryStore;
class Scheduler;

// The "Recent Notifications" window: the card history as a list in a small
// window of its own, titled and closable. Made on the first open and centred
// on its screen then; every later open shows the same window where the user
// left it (closing only hides it) and brings it forward. The rows' "how long
// ago" is taken from the scheduler's clock when the window opens and when the
// history changes.
//
// Owned by the surface feature; main thread only.
class HistoryWindow
{
public:
    static constexpr QSize kSize {380, 460};

    HistoryWindow(QQmlEngine &engine, HistoryStore &history, Scheduler &scheduler);
    ~HistoryWindow();
    Q_DISABLE_COPY_MOVE(HistoryWindow)

    void open();

    // None before the first open.
    [[nodiscard]] QQuickView *window() const { return m_window.get(); }

private:
    void create();
    void refreshNow();

    QQmlEngine &m_engine;
    HistoryStore &m_history;
    Scheduler &m_scheduler;
    std::unique_ptr<QQuickView> m_window;
    QMetaObject::Connection m_entriesConnection;
};

} // namespace brevane
