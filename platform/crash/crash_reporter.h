#pragma once

#include <QString>

#include <memory>

namespace brevane {

// What the crash reporter is started with. Only crashes are reported: no performance traces, no
// breadcrumbs, no hang reports, no request or session tracking.
struct CrashReporterOptions
{
    // Where reports are to be sent ("https://" only; the caller checks).
    QString endpoint;
    // Where a crash's report is written until it is sent.
    QString folder;
};

// Brevane's own crash reporter (the distribution packages none): while running, a fatal signal
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) writes a report of the signal, the build and the
// stack's frames into the folder, with async-signal-safe calls only, and the signal then takes its
// ordinary course. Main thread.
class CrashReporter
{
public:
    CrashReporter() = default;
    virtual ~CrashReporter();
    Q_DISABLE_COPY_MOVE(CrashReporter)

    [[nodiscard]] virtual bool isRunning() const = 0;
    virtual void start(const CrashReporterOptions &options) = 0;
    virtual void close() = 0;
};

// The fatal-signal handlers; one per process.
[[nodiscard]] std::unique_ptr<CrashReporter> makeSignalCrashReporter();

} // namespace brevane
