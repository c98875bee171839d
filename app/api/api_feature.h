#pragma once

#include "app/base/feature.h"

#include <memory>

namespace brevane {

class AgentCardHandler;
class AgentHookSelfTest;
class AppContext;
class CardsFeature;
class PostServer;

// The api area: the local HTTP server and the handler that turns coding-agent
// events into cards. The server is made on first use and starts listening at
// "startEngines".
class ApiFeature final : public Feature
{
public:
    ApiFeature(AppContext &context, CardsFeature &cards);
    ~ApiFeature() override;
    Q_DISABLE_COPY_MOVE(ApiFeature)

    [[nodiscard]] PostServer &server();
    [[nodiscard]] bool hasServer() const { return m_server != nullptr; }
    [[nodiscard]] bool enginesStarted() const { return m_enginesStarted; }
    // The in-app test of the agents' hooks, which Preferences runs.
    [[nodiscard]] AgentHookSelfTest &agentHookTest() { return *m_agentHookTest; }

    [[nodiscard]] QList<LaunchStep> launchSteps() override;

private:
    void startEngines();

    AppContext &m_context;
    CardsFeature &m_cards;
    std::unique_ptr<AgentHookSelfTest> m_agentHookTest;
    std::unique_ptr<AgentCardHandler> m_agentCards;
    std::unique_ptr<PostServer> m_server;
    bool m_enginesStarted = false;
};

} // namespace brevane
