#pragma once

#include "core/api/agent_event.h"
#include "core/api/agent_source.h"
#include "core/api/post_server_reply.h"
#include "core/cards/activity_item.h"
#include "core/cards/activity_payload.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <optional>

namespace brevane::PostServerRoutes {

// What the local HTTP server does with a request that passed its guard: a card post becomes a card
// for the card model, an agent hook body an event for the shell. Each answer carries the reply to
// send; the server does the sending, the posting and the logging. Stateless; callable from any thread.

struct CardPost
{
    // None when the body is not a card payload.
    std::optional<ActivityItem> card;
    PostServerReply reply;

    bool operator==(const CardPost &) const = default;
};

// A card posted by a script that knows the token: every field goes through the automation card rules
// of the authenticated door, so the card cannot pass for one of the application's own. Urgent cards
// interrupt in "everything" and "triage" with an orange flash; the others only in "everything".
[[nodiscard]] ActivityItem postedCard(const ActivityPayload &payload, const QUuid &id);

// The card of a card post's body, or the 400 reply when the body is not an `ActivityPayload`.
[[nodiscard]] CardPost cardPost(const QByteArray &body, const QUuid &id);

struct AgentPost
{
    // The event to hand to the shell; none when there is nothing to report.
    std::optional<AgentEvent> event;
    // The agent log line to write, if any.
    std::optional<QString> logLine;
    PostServerReply reply;

    bool operator==(const AgentPost &) const = default;
};

// An agent hook body of `source`: a JSON object the parser turns into an event (accepted), a JSON
// object it ignores (accepted as ignored, with the reason in the log) or anything else (400, with the
// byte count in the log). `home` is the user's home folder, which names no project.
[[nodiscard]] AgentPost agentPost(AgentSource source, const QByteArray &body, const QString &home);

// An agent hook whose body is declared too large to read: it still reports a finished run, without
// the agent's reply.
[[nodiscard]] AgentPost oversizeAgentPost(AgentSource source);

} // namespace brevane::PostServerRoutes
