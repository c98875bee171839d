#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace brevane {

// The coding agents whose hooks may report to the local API. The raw value is the last segment of
// the agent's route ("/agent/claude-code") and the prefix of its agent log lines.
enum class AgentSource {
    claudeCode,
    codex,
};

// Declaration order.
inline constexpr std::array<AgentSource, 2> kAllAgentSources = {AgentSource::claudeCode, AgentSource::codex};

// The agents whose hook setup Preferences offers.
[[nodiscard]] QList<AgentSource> offeredAgentSources();

// "claude-code", "codex".
[[nodiscard]] QString rawValue(AgentSource source);
// Exactly one of the raw values, case-sensitive and untrimmed; anything else is no source.
[[nodiscard]] std::optional<AgentSource> agentSourceFromRawValue(QStringView raw);

// "Claude Code", "Codex": how cards and Preferences name the agent.
[[nodiscard]] QString displayName(AgentSource source);
// The agent's settings file into which the user pastes the hooks block, as Preferences shows it.
[[nodiscard]] QString configPath(AgentSource source);

} // namespace brevane
