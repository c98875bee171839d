#include "app/messages/reply_sender.h"

#include "app/messages/message_watcher.h"
#include "core/cards/reply_script.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/logging/logging.h"
#include "platform/messages/messages_scripting.h"

namespace brevane {
namespace {

void failOnMainQueue(const ReplySender::Failure &onFailure, const QString &message)
{
    if (onFailure)
        MainQueue::async([onFailure, message] { onFailure(message); });
}

void sendNow(MessagesScripting &scripting, const QString &cleanedHandle, const QString &escapedText,
    const std::optional<QString> &groupChatGUID, std::optional<qint64> messageRowID,
    const ReplySender::Failure &onFailure)
{
    const std::optional<QString> sendTimeGUID =
        messageRowID ? MessageWatcher::sendTimeChatTarget(*messageRowID) : std::nullopt;
    const ReplyScript::Target target = ReplyScript::chooseTarget(cleanedHandle, sendTimeGUID, groupChatGUID);
    qCInfo(lcCards, "%s", qUtf8Printable(ReplyScript::logLine(target, sendTimeGUID, groupChatGUID)));

    const MessagesScripting::Result result = scripting.run(ReplyScript::script(escapedText, target));
    if (result.kind == MessagesScripting::Result::Kind::notAvailable) {
        qCInfo(lcCards, "Brevane reply: could not launch osascript: %s", qUtf8Printable(result.launchError));
        failOnMainQueue(onFailure, QStringLiteral("Could not start osascript: ") + result.launchError);
        return;
    }
    if (result.succeeded) {
        qCInfo(lcCards, "Brevane reply: sent (%s)", qUtf8Printable(target.logWord));
        return;
    }
    qCInfo(lcCards, "Brevane reply: osascript failed (status %d): %s", result.status,
        qUtf8Printable(result.errorText));
    failOnMainQueue(onFailure,
        result.errorText.isEmpty()
            ? QStringLiteral("Messages refused the reply (status %1).").arg(result.status)
            : result.errorText);
}

} // namespace

ReplySender::ReplySender(std::shared_ptr<MessagesScripting> scripting, std::unique_ptr<SerialQueue> queue)
    : m_scripting(std::move(scripting))
    , m_queue(std::move(queue))
{ }

ReplySender::~ReplySender() = default;

void ReplySender::send(const QString &handle, const QString &text,
    const std::optional<QString> &groupChatGUID, std::optional<qint64> messageRowID, Failure onFailure)
{
    m_queue->async([scripting = m_scripting, cleanedHandle = ReplyScript::cleanHandle(handle),
                       escapedText = ReplyScript::escape(text), groupChatGUID, messageRowID,
                       onFailure = std::move(onFailure)] {
        sendNow(*scripting, cleanedHandle, escapedText, groupChatGUID, messageRowID, onFailure);
    });
}

void ReplySender::waitForQueuedForTesting()
{
    m_queue->sync([] {});
}

} // namespace brevane
