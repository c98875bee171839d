/*
 * Writes a small text report when a fatal signal arrives, then lets the signal take the effect it
 * had before. start() fills g_prepared with the folder, the build text and the earlier signal
 * actions, and arms it last; onFatalSignal() works from that struct because it may interrupt the
 * process at any point; close() disarms it and puts the earlier actions back. This state is
 * global, so reporters in one process share it.
 */
#include "platform/crash/crash_reporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <array>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace brevane {

CrashReporter::~CrashReporter() = default;

namespace {

// The position of a signal here is also its index in Prepared::previous.
constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 64;

// Everything the handler needs, prepared before any crash: it may not allocate or lock.
struct Prepared
{
    std::array<char, 4096> folder {};
    std::array<char, 256> build {};
    std::array<struct sigaction, kFatalSignals.size()> previous {};
    // The handler can interrupt start() or close() between any two steps, so the flag has the type
    // the language lets a signal handler access.
    volatile sig_atomic_t armed = 0;
};
Prepared g_prepared;

void copyInto(char *target, std::size_t size, const QByteArray &text)
{
    // Text that is too long is cut to leave room for the terminator: 5000 bytes into a 4096-byte
    // target keep the first 4095.
    const std::size_t length = std::min(size - 1, std::size_t(text.size()));
    std::memcpy(target, text.constData(), length);
    target[length] = '\0';
}

void writeText(int fd, const char *text)
{
    (void)!::write(fd, text, std::strlen(text));
}

// Decimal digits of `value` into `out` (at least 21 bytes), null-terminated.
void formatNumber(char *out, unsigned long long value)
{
    // Digits come out lowest first and are reversed below: 305 gives 5, 0, 3 and is written as
    // "305". The loop body runs before the test, so zero still yields "0".
    char digits[21];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < 20);
    for (int i = 0; i < count; ++i)
        out[i] = digits[count - 1 - i];
    out[count] = '\0';
}

void onFatalSignal(int signal)
{
    if (g_prepared.armed) {
        // Disarming first means that a different fatal signal raised while the report is being
        // written skips straight to the re-raise below.
        g_prepared.armed = 0;
        // The 64 extra bytes hold the fixed parts, two numbers of up to 20 digits and the
        // terminator, 53 bytes at most.
        char path[4096 + 64];
        char number[21];
        std::strcpy(path, g_prepared.folder.data());
        std::strcat(path, "/crash-");
        formatNumber(number, static_cast<unsigned long long>(::time(nullptr)));
        std::strcat(path, number);
        std::strcat(path, "-");
        formatNumber(number, static_cast<unsigned long long>(::getpid()));
        std::strcat(path, number);
        std::strcat(path, ".txt");
        // O_EXCL makes the open fail when the name is already taken, so an existing report is not
        // overwritten.
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            writeText(fd, "signal ");
            formatNumber(number, static_cast<unsigned long long>(signal));
            writeText(fd, number);
            writeText(fd, "\nbuild ");
            writeText(fd, g_prepared.build.data());
            writeText(fd, "\nframes\n");
            void *frames[kMaxFrames];
            const int count = ::backtrace(frames, kMaxFrames);
            ::backtrace_symbols_fd(frames, count, fd);
            ::close(fd);
        }
    }
    // The signal then does what it would have done without us (a core dump, a sanitizer's report).
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        // The signal is blocked while its own handler runs, so the raise() below stays pending
        // until the handler returns and then meets the restored action.
        if (kFatalSignals[i] == signal)
            ::sigaction(signal, &g_prepared.previous[i], nullptr);
    }
    ::raise(signal);
}

class SignalCrashReporter final : public CrashReporter
{
public:
    ~SignalCrashReporter() override { close(); }
    Q_DISABLE_COPY_MOVE(SignalCrashReporter)
    SignalCrashReporter() = default;

    bool isRunning() const override { return m_running; }

    void start(const CrashReporterOptions &options) override
    {
        // A second pass would save onFatalSignal itself as the previous action, and the original
        // one would be lost.
        if (m_running)
            return;
        QDir().mkpath(options.folder);
        QFile::setPermissions(options.folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        copyInto(g_prepared.folder.data(), g_prepared.folder.size(), QFile::encodeName(options.folder));
        copyInto(g_prepared.build.data(), g_prepared.build.size(),
            (QCoreApplication::applicationVersion().isEmpty()
                    ? QByteArrayLiteral("dev")
                    : QCoreApplication::applicationVersion().toUtf8())
                + " (" __DATE__ " " __TIME__ ")");
        // The first backtrace() loads the unwinder, which allocates: never inside the handler.
        void *warm[1];
        (void)::backtrace(warm, 1);
        struct sigaction action = {};
        action.sa_handler = onFatalSignal;
        sigemptyset(&action.sa_mask);
        // The action falls back to the default as the handler is entered, so the handler has to
        // reinstall the saved one itself.
        action.sa_flags = SA_RESETHAND;
        for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
            ::sigaction(kFatalSignals[i], &action, &g_prepared.previous[i]);
        // Armed only once the texts and all saved actions are in place, since the handler relies
        // on them.
        g_prepared.armed = 1;
        m_running = true;
    }

    void close() override
    {
        if (!m_running)
            return;
        g_prepared.armed = 0;
        for (std::size_t i = 0; i < kFatalSignals.size(); ++i)
            ::sigaction(kFatalSignals[i], &g_prepared.previous[i], nullptr);
        m_running = false;
    }

private:
    bool m_running = false;
};

} // namespace

std::unique_ptr<CrashReporter> makeSignalCrashReporter()
{
    return std::make_unique<SignalCrashReporter>();
}

} // namespace brevane
