#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace brevane {

class MessagesScripting;
class SerialQueue;

// Sends replies to texts through the messaging application's scripting layer,
// one after another on its own serial queue ("com.brevane.reply"), so neither
// the database lookup nor the wait for the tool ever blocks the main thread.
// Owned by the messages feature, made and used on the main thread;
// destroying it lets replies already queued finish.
class ReplySender
{
public:
    using Failure = std::function<void(const QString &message)>;

    ReplySender(std::shared_ptr<MessagesScripting> scripting, std::unique_ptr<SerialQueue> queue);
    ~ReplySender();
    Q_DISABLE_COPY_MOVE(ReplySender)

    // Sends `text` to the conversation the message with `messageRowID` sits in
    // now (when it is a group), else to the conversation the card carried,
    // else to `handle` alone. Returns at once. Success is silent; a failure
    // calls `onFailure` once, on the main queue, with a message for the user.
    void send(const QString &handle, const QString &text, const std::optional<QString> &groupChatGUID,
        std::optional<qint64> messageRowID, Failure onFailure);

    // Waits until every reply queued so far has run.
    void waitForQueuedForTesting();

private:
    std::shared_ptr<MessagesScripting> m_scripting;
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace brevane
