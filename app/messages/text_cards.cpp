/*
 * Builds finished cards from texts, codes and mirrored notifications and gives them to the card
 * model. Codes and urgent texts go through mayPresent and then a rate limiter, while VIP cards
 * skip both and depend on their hold policy. Mirrored notifications join the same paths, so a code
 * or urgent text from an app shares its limit with those from the phone. The remaining state is
 * small: the id of the standing access warning, and flags that keep log lines and one notice from
 * repeating.
 */
#include "app/messages/text_cards.h"

#include "app/cards/activity_model.h"
#include "app/cards/settings_model.h"
#include "core/cards/message_router.h"
#include "core/cards/message_text.h"
#include "core/cards/rate_limiter.h"
#include "platform/desktop/clipboard.h"
#include "platform/logging/logging.h"

namespace brevane {
namespace {

const QString kWarningSymbol = QStringLiteral("exclamationmark.triangle.fill");
const QString kUrgentSymbol = QStringLiteral("exclamationmark.bubble.fill");

} // namespace

TextCards::TextCards(ActivityModel &model, SettingsModel &settings, RateLimiter &otpLimiter,
    RateLimiter &urgentLimiter, Clipboard &clipboard)
    : m_model(model)
    , m_settings(settings)
    , m_otpLimiter(otpLimiter)
    , m_urgentLimiter(urgentLimiter)
    , m_clipboard(clipboard)
{ }

bool TextCards::mayPresent(bool urgent, const QString &code) const
{
    // The settings are read on each call, so a changed mode or code switch applies from the next
    // text. `code` matters only when `urgent` is false.
    const RoutingContext context(m_settings.mode(), m_settings.showOTP());
    return MessageRouter::shouldPresent(
        urgent ? MessageClassification::urgent() : MessageClassification::otp(code), context);
}

void TextCards::postUrgent(const ActivityItem &card)
{
    // At 6 cards a minute, a burst of eight posts the first six, holds the seventh with a log line
    // and holds the eighth silently. The next card let through clears the flag, so a later flood
    // is logged again.
    if (m_urgentLimiter.allow()) {
        m_urgentFloodLogged = false;
        m_model.post(card);
        return;
    }
    if (!std::exchange(m_urgentFloodLogged, true))
        qCWarning(lcMessages, "Brevane: urgent cards rate-limited (possible flood); the rest are held");
    m_model.postHeld(card);
}

void TextCards::postVIPText(const QString &name, const QString &text, const QString &handle,
    const std::optional<QString> &imagePath, const std::optional<QString> &chatTarget,
    std::optional<qint64> rowID)
{
    // No routing rule or limiter applies here. The handle and the conversation both travel on the
    // card, so a reply can go into the conversation or, without one, to the address.
    m_model.post(ActivityItem {.title = name,
        .message = MessageText::bounded(text),
        .symbol = QStringLiteral("message.fill"),
        .persistent = true,
        .replyHandle = handle,
        .groupChatGUID = chatTarget,
        .messageRowID = rowID,
        .holdPolicy = HoldPolicy::vip,
        .emphasized = true,
        .imagePath = imagePath,
        .sound = CardSound::vip});
}

void TextCards::postUrgentText(const QString &sender, const QString &text)
{
    // Tested before postUrgent, so a text that the settings suppress does not use up part of the
    // urgent limit.
    if (!mayPresent(true))
        return;
    postUrgent(ActivityItem {.title = QStringLiteral("Urgent · ") + sender,
        .message = MessageText::bounded(text),
        .symbol = kUrgentSymbol,
        .persistent = true,
        .holdPolicy = HoldPolicy::never,
        .sound = CardSound::urgent});
}

void TextCards::postOTP(const QString &code, const QString &from)
{
    if (!mayPresent(false, code))
        return;
    // Comes after the routing rule, so hidden codes do not count against the limit, and before the
    // clipboard, so a code over the limit is neither shown nor allowed to replace what the user
    // has copied.
    if (!m_otpLimiter.allow()) {
        if (!std::exchange(m_otpFloodLogged, true))
            qCWarning(lcMessages, "Brevane: OTP card rate-limited (possible spam/inject flood)");
        return;
    }
    m_otpFloodLogged = false;
    QString message = QStringLiteral("From ") + from;
    // The card carries the code in copyText either way; this setting decides only whether it is
    // copied on arrival and which wording the card uses.
    if (m_settings.autoCopyOTP()) {
        m_clipboard.setText(code);
        message = QStringLiteral("Copied to clipboard · from ") + from;
    }
    m_model.post(ActivityItem {.title = QStringLiteral("Verification code"),
        .message = message,
        .symbol = QStringLiteral("key.fill"),
        .persistent = true,
        .copyText = code,
        .holdPolicy = HoldPolicy::never,
        .sound = CardSound::otp});
}

void TextCards::messagesAccessLost()
{
    // A second loss without a recovery in between replaces the earlier warning, so at most one
    // tracked warning stands at a time.
    if (const std::optional<QUuid> shown = std::exchange(m_messagesTroubleCardID, std::nullopt))
        m_model.dismiss(*shown);
    const ActivityItem card {.title = QStringLiteral("VIP texts are paused"),
        .message =
            QStringLiteral("Brevane lost read access to the Messages database, so it can't read Messages. "
                           "Make ~/Library/Messages/chat.db readable to your user again. Your email VIPs "
                           "are unaffected."),
        .symbol = kWarningSymbol,
        .persistent = true,
        .holdPolicy = HoldPolicy::never};
    // The id is kept because the card is persistent and messagesAccessBack needs it to take the
    // card down.
    m_messagesTroubleCardID = card.id;
    m_model.post(card);
}

void TextCards::messagesAccessBack()
{
    // The stored id is cleared along with the dismissal. The good-news card below is posted even
    // when no warning was standing.
    if (const std::optional<QUuid> shown = std::exchange(m_messagesTroubleCardID, std::nullopt))
        m_model.dismiss(*shown);
    m_model.post(ActivityItem {.title = QStringLiteral("VIP texts are back"),
        .message = QStringLiteral("Brevane can read Messages again."),
        .symbol = QStringLiteral("message.fill"),
        .duration = 5,
        .holdPolicy = HoldPolicy::never});
}

void TextCards::mirrorSurfaced(const MirroredNotification &notification,
    const NotificationMirrorPolicy::Decision &decision, const AppIdentity &app,
    const QList<VIPContact> &contacts)
{
    using Kind = NotificationMirrorPolicy::Decision::Kind;
    // Only an app that can be started gets the button and its label.
    const std::optional<QString> openLabel =
        app.desktopEntry ? std::optional(QStringLiteral("Open ") + app.name) : std::nullopt;
    // What decision.value holds depends on the kind: the code for otp, the name in the title for
    // urgent, and the VIP's name for vip.
    switch (decision.kind) {
    case Kind::otp:
        // The app's name stands in for the sender, so the card reads "From" followed by the app.
        postOTP(decision.value, app.name);
        return;
    case Kind::urgent:
        if (!mayPresent(true))
            return;
        // Unlike a text's card, this one has no reply handle; it offers to open the app when there
        // is a desktop entry. It still goes through postUrgent and so shares the limit with urgent
        // texts.
        postUrgent(ActivityItem {.title = QStringLiteral("Urgent · ") + decision.value,
            .message = notification.body,
            .symbol = kUrgentSymbol,
            .persistent = true,
            .openApp = app.desktopEntry,
            .openLabel = openLabel,
            .viaLabel = app.name,
            .holdPolicy = HoldPolicy::never,
            .sound = CardSound::urgent});
        return;
    case Kind::ignore:
        return;
    case Kind::vip: {
        const NotificationMirrorPolicy::CardText text =
            NotificationMirrorPolicy::cardText(notification, decision.value);
        // The photo is found by exact name, and the first match ends the search even if it has no
        // usable photo. Without a match the card has none.
        std::optional<QString> photo;
        for (const VIPContact &contact : contacts) {
            if (contact.name == decision.value) {
                photo = contact.photoPath();
                break;
            }
        }
        // The via label adds the context when there is one: app "Chat" with context "Team" gives
        // "Chat · Team", and without context just "Chat".
        m_model.post(ActivityItem {.title = decision.value,
            .message = text.message,
            .symbol = QStringLiteral("bubble.left.and.bubble.right.fill"),
            .persistent = true,
            .openApp = app.desktopEntry,
            .openLabel = openLabel,
            .viaLabel = text.context ? app.name + QStringLiteral(" · ") + *text.context : app.name,
            .holdPolicy = HoldPolicy::vip,
            .emphasized = true,
            .imagePath = photo,
            .sound = CardSound::vip});
        return;
    }
    }
}

void TextCards::mirrorStatusChanged(const MirrorStatus &status)
{
    // The settings text follows every status, including those that post no card.
    m_settings.setMirrorStatus(status.text());
    // The order of the two tests matters: the flag is set only for an unrecognized status, so
    // other statuses do not use up the notice. Nothing here resets it, so the card appears at most
    // once in this object's life.
    if (status.kind != MirrorStatus::Kind::unrecognized || std::exchange(m_mirrorTroubleShown, true))
        return;
    m_model.post(ActivityItem {.title = QStringLiteral("Other apps' notifications are paused"),
        .message =
            QStringLiteral("The system changed how it stores notifications, and Brevane can't read them "
                           "yet. Messages and email still come through."),
        .symbol = kWarningSymbol,
        .persistent = true,
        .holdPolicy = HoldPolicy::never});
}

} // namespace brevane
