/*
 * Turns the raw body of a card post or an agent hook into a value that holds the parsed result and
 * the reply, and sends or stores nothing itself. Card bodies are decoded and rebuilt field by
 * field through the card policy; agent bodies must first prove to be a JSON object before the
 * event parser's answer counts. A failure is an empty optional beside its reply, so a caller has
 * to look at the optional before using it.
 */
#include "core/api/post_server_routes.h"

#include "core/api/agent_event_parser.h"
#include "core/api/agent_log_text.h"
#include "core/base/graphemes.h"
#include "core/cards/automation_card_policy.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace brevane::PostServerRoutes {

namespace {

constexpr qsizetype kTitleLimit = 300;
constexpr qsizetype kMessageLimit = 4000;

using AutomationCardPolicy::Door;

} // namespace

ActivityItem postedCard(const ActivityPayload &payload, const QUuid &id)
{
    // Sanitized once, and the result decides both the hold policy and the flash, so the two cannot
    // disagree about what is urgent.
    const bool urgent = AutomationCardPolicy::sanitizedPriority(payload.priority, Door::authenticated)
        == AutomationCardPolicy::Priority::urgent;
    ActivityItem card;
    card.id = id;
    card.title = Graphemes::prefix(payload.title, kTitleLimit);
    // When the policy yields no text, the message keeps the default of ActivityItem.
    if (const std::optional<QString> text = AutomationCardPolicy::bodyText(payload.message, payload.body))
        card.message = Graphemes::prefix(*text, kMessageLimit);
    card.symbol = AutomationCardPolicy::sanitizedSymbol(payload.symbol.value_or(QStringLiteral("bell.fill")));
    card.duration = AutomationCardPolicy::sanitizedDuration(payload.duration);
    card.persistent = payload.persistent.value_or(false);
    card.replyHandle = payload.replyHandle;
    card.openURL = AutomationCardPolicy::sanitizedOpenURL(payload.openURL, Door::authenticated);
    card.holdPolicy = urgent ? HoldPolicy::urgentAutomation : HoldPolicy::lowPriority;
    card.emphasized = false;
    card.origin = CardOrigin::automation;
    card.flashStyle = urgent ? std::optional(CardFlash::orange) : std::nullopt;
    card.emphasisTint = CardFlash::red;
    card.sound = std::nullopt;
    return card;
}

CardPost cardPost(const QByteArray &body, const QUuid &id)
{
    const std::optional<ActivityPayload> payload = ActivityPayload::decode(body);
    if (!payload)
        return {std::nullopt, PostServerReply::cardPayloadInvalid()};
    return {postedCard(*payload, id), PostServerReply::cardPosted()};
}

AgentPost agentPost(AgentSource source, const QByteArray &body, const QString &home)
{
    // Parsed here to tell a body that is no object from an event the parser ignores, and to feed
    // the log line; the parser itself is given the raw bytes again.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return {std::nullopt, AgentLogText::notAnObject(source, body.size()),
            PostServerReply::agentBodyNotObject()};
    std::optional<AgentEvent> event = AgentEventParser::parse(source, body, home);
    if (!event)
        return {
            std::nullopt, AgentLogText::ignored(source, document.object()), PostServerReply::agentIgnored()};
    return {std::move(event), std::nullopt, PostServerReply::agentAccepted()};
}

AgentPost oversizeAgentPost(AgentSource source)
{
    return {AgentEventParser::oversize(source), std::nullopt, PostServerReply::agentOversize()};
}

} // namespace brevane::PostServerRoutes
