#include "platform/dispatch/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace brevane::ThreadPriority {

namespace {

// From the kernel's ioprio interface, which glibc does not wrap.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassShift = 13;
constexpr int kIoprioClassBestEffort = 2;
constexpr int kIoprioLowestLevel = 7;
constexpr int kBackgroundNice = 10;

} // namespace

void lowerCurrentToBackground()
{
    // On Linux a thread id given to setpriority() names that thread alone.
    const auto thread = static_cast<id_t>(::gettid());
    if (::getpriority(PRIO_PROCESS, thread) < kBackgroundNice)
        (void)::setpriority(PRIO_PROCESS, thread, kBackgroundNice);
    (void)::syscall(SYS_ioprio_set, kIoprioWhoProcess, 0,
        (kIoprioClassBestEffort << kIoprioClassShift) | kIoprioLowestLevel);
}

} // namespace brevane::ThreadPriority
