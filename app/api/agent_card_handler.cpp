/*
 * Decides on the main thread what becomes of each agent event. The callback from onAgent() carries
 * an event over from whichever thread calls it; handleAgentEvent() then builds the card, works out
 * which application hosts the agent and compares it with the one in front. The card ends either in
 * the history, if that is kept, or in the card model.
 */
#include "app/api/agent_card_handler.h"

#include "app/api/agent_log.h"
#include "app/cards/activity_model.h"
#include "app/cards/history_store.h"
#include "app/cards/settings_model.h"
#include "core/api/agent_card.h"
#include "core/api/agent_host.h"
#include "core/api/agent_log_text.h"
#include "core/api/agent_presence.h"
#include "platform/desktop/frontmost_app.h"
#include "platform/dispatch/main_queue.h"

#include <QUuid>

namespace brevane {

AgentCardHandler::AgentCardHandler(
    ActivityModel &model, SettingsModel &settings, HistoryStore &history, FrontmostApp &frontmost)
    : m_self(std::make_shared<AgentCardHandler *>(this))
    , m_model(model)
    , m_settings(settings)
    , m_history(history)
    , m_frontmost(frontmost)
{ }

AgentCardHandler::~AgentCardHandler() = default;

std::function<void(const AgentEvent &, const std::optional<QString> &)> AgentCardHandler::onAgent() const
{
    // Capturing a raw this would leave queued events with a dangling pointer; the handler is the
    // lasting owner of m_self, so lock() gives null once it is gone.
    return [weak = std::weak_ptr<AgentCardHandler *>(m_self)](
               const AgentEvent &event, const std::optional<QString> &host) {
        // The weak reference is looked at on the main thread, where the handler is destroyed.
        MainQueue::async([weak, event, host] {
            if (const std::shared_ptr<AgentCardHandler *> self = weak.lock())
                (*self)->handleAgentEvent(event, host);
        });
    };
}

void AgentCardHandler::handleAgentEvent(const AgentEvent &event, const std::optional<QString> &host)
{
    // Built before the decision, so the history or the model gets the same card, whichever path is
    // taken.
    const ActivityItem card = agentCard(event, QUuid::createUuid());
    const std::optional<QString> frontmost = m_frontmost.frontmostApplication();
    // A terminal's window stands for the terminal application; any other host already names one.
    std::optional<QString> hostApplication = host;
    if (const std::optional<quint32> window = AgentHost::windowID(host))
        hostApplication = m_frontmost.applicationOfWindow(*window);
    if (!AgentPresence::shouldShow(hostApplication, frontmost)) {
        // Dereferencing hostApplication relies on shouldShow() refusing only when the host
        // application is known.
        agentLog(AgentLogText::keptOffScreen(event, *hostApplication));
        if (m_settings.keepHistory())
            m_history.record(card, false);
        return;
    }
    const TriageMode mode = m_settings.mode();
    agentLog(AgentLogText::shownOrHeld(event, mode));
    if (onTestArrived && event.sessionID == AgentEvent::testSessionID)
        onTestArrived(event.source,
            AgentEvent::isShown(mode) ? AgentTestOutcome::shown() : AgentTestOutcome::held(mode));
    m_model.post(card);
}

} // namespace brevane
