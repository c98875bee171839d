#pragma once

#include "core/api/agent_event.h"
#include "core/api/agent_test_outcome.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace brevane {

class ActivityModel;
class FrontmostApp;
class HistoryStore;
class SettingsModel;

// Turns each coding-agent event the local HTTP server hands over into a card: the card stays off
// screen while the agent's own application is in front (it is still recorded in the history when
// history is kept), and otherwise goes to the card model, which shows it in "everything" and
// "triage" and holds it in the other modes. Every decision is written to the agent log.
//
// The api feature makes one and installs onAgent() as the server's callback. It lives on the main thread;
// the models it is given must outlive it.
class AgentCardHandler final
{
public:
    AgentCardHandler(
        ActivityModel &model, SettingsModel &settings, HistoryStore &history, FrontmostApp &frontmost);
    ~AgentCardHandler();
    Q_DISABLE_COPY_MOVE(AgentCardHandler)

    // The server's callback: callable from any thread, it hops to the main thread and there runs
    // handleAgentEvent(). Events still on their way when the handler is destroyed are dropped.
    [[nodiscard]] std::function<void(const AgentEvent &, const std::optional<QString> &)> onAgent() const;

    // The event with the "X-Brevane-Host" value its hook sent: on Linux the X11 window of the agent's
    // terminal ($WINDOWID), compared by application with the window in front. Main thread.
    void handleAgentEvent(const AgentEvent &event, const std::optional<QString> &host);

    // Told about each event of the in-app hook test that is shown or held; an event kept off screen
    // because the agent's application is in front does not count. Main thread.
    std::function<void(AgentSource, const AgentTestOutcome &)> onTestArrived;

private:
    // Lets queued events find out whether the handler still exists.
    std::shared_ptr<AgentCardHandler *> m_self;
    ActivityModel &m_model;
    SettingsModel &m_settings;
    HistoryStore &m_history;
    FrontmostApp &m_frontmost;
};

} // namespace brevane
