// Loaded into the application under a benchmark (LD_PRELOAD, with BREVANE_PROBE_FILE naming a file and
// BREVANE_PROBE_PROGRAM the name of the program to probe; the launcher it passes through first is not):
// a thread of its own hands the main thread's event loop a heartbeat every two milliseconds, one at a
// time, and writes down each heartbeat that waited 5 ms or more ("<wall clock ms> <waited ms> <main
// thread's processor ms meanwhile>" a line). The longest wait is the longest time the main thread kept
// its loop from anything new: a timer, a bus call, a person's input. On a busy machine a wait is longer
// than the work in it; the processor time the main thread spent meanwhile is that work alone. Programs the
// application starts inherit neither variable, so only the application itself is probed.
#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

std::mutex stopLock;
bool stopped = false;
std::atomic<bool> beating {false};
int output = -1;
clockid_t mainThreadClock = CLOCK_THREAD_CPUTIME_ID;

qint64 mainThreadCpuUs()
{
    timespec now {};
    clock_gettime(mainThreadClock, &now);
    return qint64(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

qint64 wallMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void stop()
{
    const std::lock_guard lock(stopLock);
    stopped = true;
}

void beat()
{
    using Clock = std::chrono::steady_clock;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::lock_guard lock(stopLock);
        if (stopped)
            return;
        QCoreApplication *application = QCoreApplication::instance();
        if (!application || beating.exchange(true))
            continue;
        QMetaObject::invokeMethod(
            application,
            [posted = Clock::now(), cpuAtPost = mainThreadCpuUs()] {
                // A post routine runs while the application object is still whole: no heartbeat is
                // posted to it after that.
                static const bool stopsWithTheApplication = (qAddPostRoutine(stop), true);
                (void)stopsWithTheApplication;
                const auto waited =
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - posted).count();
                const qint64 cpuMs = (mainThreadCpuUs() - cpuAtPost) / 1000;
                if (waited >= 5 || cpuMs >= 5) {
                    char line[96];
                    const int length =
                        std::snprintf(line, sizeof line, "%lld %lld %lld\n", static_cast<long long>(wallMs()),
                            static_cast<long long>(waited), static_cast<long long>(cpuMs));
                    (void)!write(output, line, size_t(length));
                }
                beating = false;
            },
            Qt::QueuedConnection);
    }
}

[[gnu::constructor]] void startProbe()
{
    const char *path = std::getenv("BREVANE_PROBE_FILE");
    const char *program = std::getenv("BREVANE_PROBE_PROGRAM");
    // The launcher hands its own first argument on: only the file tells the two apart.
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (!path || !program || length <= 0)
        return;
    self[length] = '\0';
    const char *slash = std::strrchr(self, '/');
    if (std::strcmp(program, slash ? slash + 1 : self) != 0)
        return;
    output = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    unsetenv("BREVANE_PROBE_FILE");
    unsetenv("BREVANE_PROBE_PROGRAM");
    unsetenv("LD_PRELOAD");
    if (output < 0)
        return;
    // Constructors run on the main thread.
    if (pthread_getcpuclockid(pthread_self(), &mainThreadClock) != 0)
        return;
    std::thread(beat).detach();
}

} // namespace
