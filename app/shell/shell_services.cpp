/*
 * Fills a ShellServices with the real desktop's layers in one pass, then adds the process probe
 * and the API port. takeOverOtherCopies is not touched here, so it stays true unless the caller
 * clears it on the returned value.
 */
#include "app/shell/shell_services.h"

#include "app/api/post_server.h"
#include "platform/accessibility/announcer.h"
#include "platform/defaults/user_defaults.h"
#include "platform/desktop/frontmost_app.h"
#include "platform/desktop/workspace_events.h"
#include "platform/dispatch/scheduler.h"
#include "platform/instances/running_copies.h"
#include "platform/overlay/overlay_windows.h"
#include "platform/pointer/drag_pasteboard.h"
#include "platform/pointer/pointer_monitor.h"
#include "platform/screens/screens_qt.h"
#include "platform/screens/window_list.h"
#include "platform/sound/system_sounds.h"

#include <csignal>
#include <cstdint>

namespace brevane {

// These four are defaulted here rather than in the header because the layer classes are only
// forward-declared there, and unique_ptr needs the complete type to delete its object.
ShellServices::ShellServices() = default;
ShellServices::~ShellServices() = default;
ShellServices::ShellServices(ShellServices &&) noexcept = default;
ShellServices &ShellServices::operator=(ShellServices &&) noexcept = default;

ShellServices ShellServices::system()
{
    ShellServices services;
    services.scheduler = &systemScheduler();
    services.defaults = &UserDefaults::standard();
    services.screens = std::make_unique<QtScreens>();
    services.windowList = makeSystemWindowList();
    services.pointer = makeSystemPointerMonitor();
    services.dragPasteboard = makeSystemDragPasteboard();
    services.sounds = makeSystemSounds();
    services.announcer = makeSystemAnnouncer();
    services.runningCopies = makeSystemRunningCopies();
    services.frontmost = makeSystemFrontmostApp();
    services.workspace = makeSystemWorkspaceEvents();
    services.overlayWindows = makeSystemOverlayWindows();
    // kill() takes 0 and negative ids as process groups, so just positive ids get through. The
    // upper bound is tested before the cast: 4294967297 would otherwise narrow to pid 1 and report
    // on the wrong process.
    services.processExists = [](qint64 pid) {
        // A probe that fails for any reason (gone, or not ours to signal) counts as gone.
        return pid > 0 && pid <= INT32_MAX && ::kill(pid_t(pid), 0) == 0;
    };
    services.localAPIPort = PostServer::kPort;
    return services;
}

} // namespace brevane
