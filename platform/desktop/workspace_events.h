#pragma once

#include <QObject>

#include <memory>

namespace brevane {

// Changes of the desktop after which a full-screen window may cover a screen
// or stop covering it: another workspace shown, another application's window
// made active. Event-driven: nothing runs between changes.
class WorkspaceEvents : public QObject
{
    Q_OBJECT

public:
    explicit WorkspaceEvents(QObject *parent = nullptr);
    ~WorkspaceEvents() override;
    Q_DISABLE_COPY_MOVE(WorkspaceEvents)

Q_SIGNALS:
    void activeSpaceChanged();
    void applicationActivated();
};

// The window manager's root-window properties on X11 (_NET_CURRENT_DESKTOP,
// _NET_ACTIVE_WINDOW); one that never reports anything without an X11 display.
[[nodiscard]] std::unique_ptr<WorkspaceEvents> makeSystemWorkspaceEvents();

} // namespace brevane
