#pragma once

#include "core/api/agent_source.h"
#include "core/api/agent_test_outcome.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <list>
#include <memory>

namespace brevane {

class Scheduler;

// The one-click test of an agent's hook setup: it runs the very command the user pastes into the
// agent's settings through /bin/sh, feeds it the sample finish event, and reports whether the event
// reached the local API and what the triage mode did with its card. The agent-card handler tells it
// about arriving test events through arrived().
//
// Each run has its own receiver, so runs that overlap (one per agent, or a second press while the
// first still waits out its second) each hear their own event, and the end of one run never takes
// away the receiver of another. An arrival answers the oldest run of that agent still waiting.
//
// Owned by the api feature; main thread only. Destroying it stops the shells still running and
// answers nobody.
class AgentHookSelfTest final
{
public:
    using Completion = std::function<void(const AgentTestOutcome &)>;

    // How long the run waits after the shell ends for the event to arrive, and when a shell that
    // still runs is stopped.
    static constexpr double kSettleSeconds = 1.0;
    static constexpr double kShellLimitSeconds = 120.0;

    explicit AgentHookSelfTest(Scheduler &scheduler);
    ~AgentHookSelfTest();
    Q_DISABLE_COPY_MOVE(AgentHookSelfTest)

    // Starts a run; `completion` is called exactly once, on the main thread and never inside this
    // call: 1.0 s after the shell ends (about 121 s after the start at the latest), or as soon as the
    // shell fails to start.
    void run(AgentSource source, Completion completion);

    // A test event of `source` reached the card handler and was shown or held.
    void arrived(AgentSource source, const AgentTestOutcome &outcome);

    // Runs still waiting for their completion.
    [[nodiscard]] int runningCount() const { return static_cast<int>(m_runs.size()); }

    // The shell that runs the command (normally "/bin/sh").
    void setShellForTesting(const QString &shell) { m_shell = shell; }

private:
    struct Run;

    void finish(Run *run);

    Scheduler &m_scheduler;
    QString m_shell = QStringLiteral("/bin/sh");
    std::list<std::unique_ptr<Run>> m_runs;
};

} // namespace brevane
