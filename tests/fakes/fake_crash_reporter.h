/*
 * Counts starts and closes, keeps the options of the latest start, and reports itself as running
 * from start() until close(), without any real crash handling.
 */
#pragma once

#include "platform/crash/crash_reporter.h"

namespace brevane {

class FakeCrashReporter final : public CrashReporter
{
public:
    int starts = 0;
    int closes = 0;
    CrashReporterOptions options;

    bool isRunning() const override { return m_running; }
    void start(const CrashReporterOptions &given) override
    {
        ++starts;
        options = given;
        m_running = true;
    }
    void close() override
    {
        ++closes;
        m_running = false;
    }

private:
    bool m_running = false;
};

} // namespace brevane
