#pragma once

#include "core/api/agent_source.h"
#include "core/cards/triage_mode.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace brevane {

// One report of a coding agent: its run finished, or it waits for the user. Made by the hook event
// parser (or `AgentEventParser::oversize`) on the server's network queue and handed to the shell,
// which turns it into a card. A plain value.
struct AgentEvent
{
    enum class Kind {
        // The run stopped and the agent waits for the next prompt.
        finished,
        // The agent waits for a permission or an answer.
        needsYou,
    };

    AgentSource source = AgentSource::claudeCode;
    Kind kind = Kind::finished;
    // Name of the folder the agent works in.
    std::optional<QString> project = std::nullopt;
    // One line for the card: the summary of the last reply, or what the agent needs.
    std::optional<QString> detail = std::nullopt;
    // The agent's session identifier, as sent.
    std::optional<QString> sessionID = std::nullopt;

    bool operator==(const AgentEvent &) const = default;

    // The session identifier of the event the in-app hook test sends, by which the shell tells it
    // from a real one.
    static constexpr QStringView testSessionID = u"brevane-hook-test";

    // "Claude Code finished", "Codex needs you in api": display name, what happened, then the project.
    [[nodiscard]] QString title() const;
    // "checkmark.circle.fill" for a finished run, "hand.raised.fill" when the agent needs the user.
    [[nodiscard]] QString symbol() const;
    // Seconds on screen: 8 for a finished run, 15 when the agent needs the user.
    [[nodiscard]] double duration() const;
    // Whether an agent card interrupts under `mode`. Agent cards are posted as `urgentAutomation`,
    // so this answers what the card model will decide for them.
    [[nodiscard]] static bool isShown(TriageMode mode);
};

} // namespace brevane
