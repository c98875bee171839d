#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace brevane {

class Announcer;
class DragPasteboard;
class FrontmostApp;
class OverlayWindows;
class PointerMonitor;
class RunningCopies;
class Scheduler;
class Screens;
class SystemSounds;
class UserDefaults;
class WindowList;
class WorkspaceEvents;

// The platform layers the application shell stands on: the system's in the
// application, fakes in tests. The shell borrows the scheduler and the
// defaults and owns the rest.
struct ShellServices
{
    ShellServices();
    ~ShellServices();
    ShellServices(ShellServices &&) noexcept;
    ShellServices &operator=(ShellServices &&) noexcept;

    Scheduler *scheduler = nullptr;
    UserDefaults *defaults = nullptr;
    std::unique_ptr<Screens> screens;
    std::unique_ptr<WindowList> windowList;
    std::unique_ptr<PointerMonitor> pointer;
    std::unique_ptr<DragPasteboard> dragPasteboard;
    std::unique_ptr<SystemSounds> sounds;
    std::unique_ptr<Announcer> announcer;
    std::unique_ptr<RunningCopies> runningCopies;
    std::unique_ptr<FrontmostApp> frontmost;
    std::unique_ptr<WorkspaceEvents> workspace;
    std::unique_ptr<OverlayWindows> overlayWindows;
    // Whether a process of that id exists (a signal-0 probe).
    std::function<bool(qint64 pid)> processExists;
    // Whether this launch ends older running copies: only a real second launch
    // does, never a process started to open URLs.
    bool takeOverOtherCopies = true;
    // The local API's port (tests move it off the fixed one).
    quint16 localAPIPort = 0;

    // The system's layers; needs a QGuiApplication.
    [[nodiscard]] static ShellServices system();
};

} // namespace brevane
