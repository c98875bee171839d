/*
 * Wires the local server to the card handler and the hook self-test. Agent events go from the
 * server through the handler, which reports test events back to the self-test; startEngines()
 * makes these connections once and then starts listening.
 */
#include "app/api/api_feature.h"

#include "app/api/agent_card_handler.h"
#include "app/api/agent_hook_self_test.h"
#include "app/api/post_server.h"
#include "app/base/app_context.h"
#include "app/cards/cards_feature.h"

namespace brevane {

using namespace Qt::StringLiterals;

ApiFeature::ApiFeature(AppContext &context, CardsFeature &cards)
    : m_context(context)
    , m_cards(cards)
    , m_agentHookTest(std::make_unique<AgentHookSelfTest>(context.scheduler))
{ }

// The server goes before the handler its thread calls into.
ApiFeature::~ApiFeature()
{
    m_server.reset();
}

PostServer &ApiFeature::server()
{
    if (!m_server)
        m_server = std::make_unique<PostServer>(
            m_cards.model(), m_context.scheduler, *m_context.keychain, m_context.localAPIPort);
    return *m_server;
}

QList<LaunchStep> ApiFeature::launchSteps()
{
    return {{u"startEngines"_s, [this] { startEngines(); }}};
}

void ApiFeature::startEngines()
{
    if (m_enginesStarted)
        return;
    m_enginesStarted = true;
    if (m_context.frontmost) {
        m_agentCards = std::make_unique<AgentCardHandler>(
            m_cards.model(), m_cards.settings(), m_cards.history(), *m_context.frontmost);
        m_agentCards->onTestArrived = [this](AgentSource source, const AgentTestOutcome &outcome) {
            m_agentHookTest->arrived(source, outcome);
        };
        // Set before start(), which copies onAgent into the listener when it creates it; a later
        // change would not reach it.
        server().onAgent = m_agentCards->onAgent();
    }
    // Retries count down from 6 to 0, so a port that stays taken is tried seven times.
    server().start(6);
}

} // namespace brevane
