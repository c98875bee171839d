#include "app/api/agent_hook_self_test.h"

#include "app/api/agent_log.h"
#include "core/api/agent_hook_setup.h"
#include "platform/dispatch/scheduler.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>

namespace brevane {

struct AgentHookSelfTest::Run
{
    AgentSource source = AgentSource::claudeCode;
    Completion completion;
    AgentTestOutcome outcome = AgentTestOutcome::didNotArrive();
    // An event already answered this run; the next one goes to a later run.
    bool heard = false;
    // The shell never started: nothing this run sent can arrive.
    bool failedToStart = false;
    std::unique_ptr<QProcess> shell = std::make_unique<QProcess>();
    std::unique_ptr<ScheduledWork> stop;
    std::unique_ptr<ScheduledWork> settle;
};

namespace {

// The application's own environment as the agent's would be, except that the hook must not find a
// window of this application in $WINDOWID: the test card would then count as "the agent's own
// application is in front" and be kept off screen.
QProcessEnvironment hookEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("WINDOWID"));
    return environment;
}

} // namespace

AgentHookSelfTest::AgentHookSelfTest(Scheduler &scheduler)
    : m_scheduler(scheduler)
{ }

AgentHookSelfTest::~AgentHookSelfTest()
{
    for (const std::unique_ptr<Run> &run : m_runs)
        run->shell->disconnect();
}

void AgentHookSelfTest::run(AgentSource source, Completion completion)
{
    auto owned = std::make_unique<Run>();
    Run *run = owned.get();
    run->source = source;
    run->completion = std::move(completion);
    m_runs.push_back(std::move(owned));

    QProcess &shell = *run->shell;
    shell.setProgram(m_shell);
    shell.setArguments({QStringLiteral("-c"), AgentHookSetup::command(source)});
    shell.setProcessEnvironment(hookEnvironment());
    shell.setStandardOutputFile(QProcess::nullDevice());
    shell.setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(&shell, &QProcess::finished, [this, run] {
        if (!run->settle)
            run->settle = m_scheduler.schedule(kSettleSeconds, [this, run] { finish(run); });
    });
    QObject::connect(&shell, &QProcess::errorOccurred, [this, run](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || run->failedToStart)
            return;
        run->failedToStart = true;
        run->stop.reset();
        agentLog(QStringLiteral("test could not run ") + m_shell + QStringLiteral(" (")
            + run->shell->errorString() + u')');
        // Never inside run(), even when the start fails at once.
        run->settle = m_scheduler.schedule(0, [this, run] { finish(run); });
    });
    // QProcess writes from the event loop and ignores SIGPIPE: a shell that ends without reading its
    // input cannot take the application down with it.
    shell.start();
    if (run->failedToStart)
        return;
    shell.write(AgentHookSetup::sampleEvent(source));
    shell.closeWriteChannel();
    run->stop = m_scheduler.schedule(kShellLimitSeconds, [run] {
        if (run->shell->state() != QProcess::NotRunning)
            run->shell->terminate();
    });
}

void AgentHookSelfTest::arrived(AgentSource source, const AgentTestOutcome &outcome)
{
    const auto waiting =
        std::find_if(m_runs.begin(), m_runs.end(), [source](const std::unique_ptr<Run> &run) {
            return run->source == source && !run->heard && !run->failedToStart;
        });
    if (waiting == m_runs.end())
        return;
    (*waiting)->outcome = outcome;
    (*waiting)->heard = true;
}

void AgentHookSelfTest::finish(Run *run)
{
    const auto found = std::find_if(
        m_runs.begin(), m_runs.end(), [run](const std::unique_ptr<Run> &held) { return held.get() == run; });
    if (found == m_runs.end())
        return;
    // Only this run's receiver goes; the runs that started after it keep listening.
    std::unique_ptr<Run> done = std::move(*found);
    m_runs.erase(found);
    done->shell->disconnect();
    agentLog(QStringLiteral("in-app test for ") + rawValue(done->source) + QStringLiteral(": ")
        + done->outcome.description());
    const Completion completion = std::move(done->completion);
    const AgentTestOutcome outcome = done->outcome;
    done.reset();
    if (completion)
        completion(outcome);
}

} // namespace brevane
