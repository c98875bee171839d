#pragma once

#include "core/mail/email_ref.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <QtGlobal>

#include <optional>

namespace brevane {

// Whether a card may interrupt under the current triage mode; the card model
// makes the show-or-hold decision.
enum class HoldPolicy {
    never, // shown in every mode
    lowPriority, // shown in `everything` only
    vip, // shown in every mode but `silent`
    urgentAutomation, // shown in `everything` and `triage`
};

// The sound of a presented card; which sound each one plays is the shell's choice.
enum class CardSound {
    vip,
    urgent,
    otp,
    meeting,
    agentDone,
    agentNeedsYou,
    timer,
};

// Colour of a screen-edge flash and of a card's emphasis.
enum class CardFlash {
    red,
    orange,
    green,
};

// Who made the card: the application from its own sources, or something
// outside it (the local API, the URL scheme, the agent hooks).
enum class CardOrigin {
    trusted,
    automation,
};

// A button of a timer card; a press goes to the card model's timer-action hook.
enum class TimerCardAction {
    startWork,
    skipBreak,
    stop,
};

// Everything the notch shows as a card. A plain value, copied freely between
// threads and views; its identity is `id` alone, which is what the queue and
// dismissal compare. Sources set `id`, `title`, `symbol` and `duration` and
// leave the rest at the defaults below when they have nothing to say, e.g.
//   ActivityItem{.title = name, .symbol = QStringLiteral("message.fill"), .duration = 8};
// Every member has an initialiser so that designated initialisers may skip any of them.
struct ActivityItem
{
    QUuid id = QUuid::createUuid();
    QString title = {};
    std::optional<QString> message = std::nullopt;
    // An SF Symbol name, or "brevane.tomato", which the card views draw as the tomato glyph.
    QString symbol = {};
    // Seconds the card stays current; ignored for a persistent card.
    double duration = 0.0;
    // Stays until dismissed, and is pushed aside rather than dropped by a newer card.
    bool persistent = false;
    // Messages handle the reply field answers; its presence makes the card repliable.
    std::optional<QString> replyHandle = std::nullopt;
    // Conversation identifier as the watcher saw it; the reply's fallback target.
    std::optional<QString> groupChatGUID = std::nullopt;
    // Row of the text in the Messages database, to find the conversation again at send time.
    std::optional<qint64> messageRowID = std::nullopt;
    // What the reply field starts with: a reply that did not send, handed back to the person.
    std::optional<QString> replyDraft = std::nullopt;
    std::optional<QString> openURL = std::nullopt;
    // A link the card came with that nothing on this desktop opens: the card says so in place of an
    // open button (it is never offered as one).
    std::optional<QString> unopenableURL = std::nullopt;
    // Desktop entry id of the app a mirrored notification came from: the open button starts that app.
    std::optional<QString> openApp = std::nullopt;
    // Label of a trusted card's open button; automation cards get their own label.
    std::optional<QString> openLabel = std::nullopt;
    // What the copy button puts on the clipboard (a verification code).
    std::optional<QString> copyText = std::nullopt;
    std::optional<EmailRef> emailRef = std::nullopt;
    // The app or mailbox the card came through.
    std::optional<QString> viaLabel = std::nullopt;
    HoldPolicy holdPolicy = HoldPolicy::never;
    // Without a `flashStyle`, an emphasised card still flashes the edge red.
    bool emphasized = false;
    // Contact photo; copied into HeldVIP when a VIP card is held.
    std::optional<QString> imagePath = std::nullopt;
    CardOrigin origin = CardOrigin::trusted;
    // The one edge flash when the card first becomes current.
    std::optional<CardFlash> flashStyle = std::nullopt;
    CardFlash emphasisTint = CardFlash::red;
    std::optional<CardSound> sound = std::nullopt;
    // Buttons of a timer card, in list order.
    QList<TimerCardAction> timerActions = {};

    // All fields: the same id with another title is another value.
    bool operator==(const ActivityItem &) const = default;
};

} // namespace brevane
