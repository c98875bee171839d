/*
 * Rewrites conversation identifiers by plain string operations, without checking that such a chat
 * exists; `sanitized` is a separate step that the other functions do not call.
 */
#include "core/cards/chat_target.h"

#include "core/cards/letters_and_digits.h"

namespace brevane::ChatTarget {

std::optional<QString> appleScriptGUID(const QString &stored)
{
    const QString trimmed = stored.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const qsizetype semicolon = trimmed.indexOf(u';');
    if (semicolon < 0)
        return trimmed;
    // The slice keeps the semicolon itself, so "SMS;-;abc" becomes "any;-;abc".
    return QStringLiteral("any") + trimmed.sliced(semicolon);
}

std::optional<QString> appleScriptGUIDFromRoomName(const std::optional<QString> &roomName)
{
    if (!roomName)
        return std::nullopt;
    const QString trimmed = roomName->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return QStringLiteral("any;+;") + trimmed;
}

std::optional<QString> replyGUID(const std::optional<QString> &sendTime, const std::optional<QString> &watch)
{
    if (sendTime && !sendTime->isEmpty())
        return sendTime;
    // Both candidates are tested untrimmed, so a `sendTime` of one space still wins over `watch`.
    if (watch && !watch->isEmpty())
        return watch;
    return std::nullopt;
}

bool isGroup(const QString &guid, qint64 participants)
{
    // Either sign is enough: "any;+;x" is a group even with 0 participants.
    return participants > 1 || guid.contains(QStringLiteral(";+;"));
}

QString sanitized(const QString &text)
{
    return detail::keepLettersDigitsAnd(text, u";+@._-:");
}

} // namespace brevane::ChatTarget
