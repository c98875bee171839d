#include "core/cards/message_router.h"

#include "core/cards/otp_detector.h"
#include "core/cards/urgency_detector.h"
#include "core/cards/vip_matcher.h"

namespace brevane::MessageRouter {

std::optional<VIPEntry> matchedVIP(const QString &handle, const QList<VIPEntry> &vips)
{
    for (const VIPEntry &entry : vips) {
        if (VIPMatcher::matches(handle, entry.handle))
            return entry;
    }
    return std::nullopt;
}

MessageClassification classify(
    const QString &text, const QString &handle, bool isFromMe, const QList<VIPEntry> &vips)
{
    // A VIP's text is theirs whatever it says; what the user sends counts only when it
    // goes to their own entry (a text to oneself from another device).
    if (const std::optional<VIPEntry> entry = matchedVIP(handle, vips)) {
        if (isFromMe && !entry->isSelf)
            return MessageClassification::ignored();
        return MessageClassification::vip(entry->name);
    }
    // The user's own messages are never codes or urgent.
    if (isFromMe)
        return MessageClassification::ignored();
    if (std::optional<QString> code = OTPDetector::detect(text))
        return MessageClassification::otp(std::move(*code));
    if (UrgencyDetector::isUrgent(text))
        return MessageClassification::urgent();
    return MessageClassification::ignored();
}

bool shouldPresent(const MessageClassification &classification, const RoutingContext &context)
{
    switch (classification.kind()) {
    case MessageClassification::Kind::vip:
        return allowsVIP(context.mode);
    case MessageClassification::Kind::otp:
        return context.otpEnabled && allowsOTP(context.mode);
    case MessageClassification::Kind::urgent:
        return allowsUrgent(context.mode);
    case MessageClassification::Kind::ignored:
        return false;
    }
    return false;
}

} // namespace brevane::MessageRouter
