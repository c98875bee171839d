/*
 * Builds the AppleScript that sends a reply through Messages, addressed to a chat id when one can
 * be derived and otherwise to the handle as a buddy. The caller prepares the inputs: escape() for
 * the text, cleanHandle() for the handle, then chooseTarget() and script().
 */
#include "core/cards/reply_script.h"

#include "core/cards/chat_target.h"
#include "core/cards/letters_and_digits.h"

namespace brevane::ReplyScript {

QString escape(const QString &text)
{
    QString escaped = text;
    // Backslashes go first; otherwise the ones added before quotes would be doubled in turn and
    // the quote would end the AppleScript string early.
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    return escaped;
}

QString cleanHandle(const QString &handle)
{
    return detail::keepLettersDigitsAnd(handle, u"+@._-");
}

Target chooseTarget(const QString &cleanedHandle, const std::optional<QString> &sendTimeGUID,
    const std::optional<QString> &carriedGUID)
{
    if (const std::optional<QString> guid = ChatTarget::replyGUID(sendTimeGUID, carriedGUID)) {
        if (const std::optional<QString> scriptGUID = ChatTarget::appleScriptGUID(*guid)) {
            const QString chatID = ChatTarget::sanitized(*scriptGUID);
            if (!chatID.isEmpty())
                return {QStringLiteral("chat id \"") + chatID + u'"', QStringLiteral("group")};
        }
    }
    // Also taken when a GUID was found but yields no script form or nothing remains after
    // sanitizing. The handle is put between quotes as given, so it must already have passed
    // through cleanHandle(), which drops quotes and backslashes.
    return {QStringLiteral("buddy \"") + cleanedHandle
            + QStringLiteral("\" of (1st service whose service type is iMessage)"),
        QStringLiteral("1:1")};
}

QString logLine(const Target &target, const std::optional<QString> &sendTimeGUID,
    const std::optional<QString> &carriedGUID)
{
    // Records only whether each GUID was present, not its value.
    return QStringLiteral("Brevane reply: target=") + target.logWord + QStringLiteral(" sendTimeLookup=")
        + (sendTimeGUID ? QStringLiteral("hit") : QStringLiteral("none")) + QStringLiteral(" cardCarried=")
        + (carriedGUID ? QStringLiteral("guid") : QStringLiteral("none"));
}

QString script(const QString &escapedText, const Target &target)
{
    return QStringLiteral("tell application \"Messages\"\n    send \"") + escapedText
        + QStringLiteral("\" to ") + target.text + QStringLiteral("\nend tell");
}

} // namespace brevane::ReplyScript
