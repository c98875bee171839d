/*
 * Maps each agent to its fixed texts, and a raw value back to its agent. The reverse lookup
 * compares against rawValue itself, so both directions share one spelling.
 */
#include "core/api/agent_source.h"

namespace brevane {

QList<AgentSource> offeredAgentSources()
{
    // Codex is not offered, yet agentSourceFromRawValue still accepts its raw value.
    return {AgentSource::claudeCode};
}

QString rawValue(AgentSource source)
{
    switch (source) {
    case AgentSource::claudeCode:
        return QStringLiteral("claude-code");
    case AgentSource::codex:
        return QStringLiteral("codex");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("claude-code");
}

std::optional<AgentSource> agentSourceFromRawValue(QStringView raw)
{
    // An agent missing from kAllAgentSources is never found here, so the array must grow with the
    // enum.
    for (AgentSource source : kAllAgentSources) {
        if (raw == rawValue(source))
            return source;
    }
    return std::nullopt;
}

QString displayName(AgentSource source)
{
    switch (source) {
    case AgentSource::claudeCode:
        return QStringLiteral("Claude Code");
    case AgentSource::codex:
        return QStringLiteral("Codex");
    }
    return QStringLiteral("Claude Code");
}

QString configPath(AgentSource source)
{
    switch (source) {
    case AgentSource::claudeCode:
        return QStringLiteral("~/.claude/settings.json");
    case AgentSource::codex:
        return QStringLiteral("~/.codex/hooks.json");
    }
    return QStringLiteral("~/.claude/settings.json");
}

} // namespace brevane
