#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace brevane {

class PhoneTextWatcher;
class Scheduler;
class ScheduledWork;
struct PhoneMessage;
struct PhoneSendError;

// Sends replies to texts through the phone link: into the conversation the
// card came from when the card carries one, else as a new conversation with
// the card's handle. The link's daemon forgets its conversations when the
// phone reconnects and then drops a reply to one silently, so the conversation
// is loaded first; when the phone does not give it within kLoadSeconds, a reply
// to one person goes to that person's address, and a reply to a group fails.
// The link only says it took the text; a reply counts as sent when the phone
// shows it in the conversation as sent, within kConfirmSeconds, and as failed
// otherwise. A failure hands the typed text back with its message. Owned by
// the messages feature; main thread only. Nothing blocks: the link answers
// asynchronously.
class ReplySender
{
public:
    using Failure = std::function<void(const QString &message)>;

    // How long the phone has to show a reply as sent. A phone that is awake
    // relays its sent text within seconds; a minute covers a slow network
    // without leaving a person believing a text went that did not.
    static constexpr double kConfirmSeconds = 60.0;

    // How long the phone has to give a conversation before a reply to it. An
    // awake phone answers within a second or two.
    static constexpr double kLoadSeconds = 20.0;

    static constexpr char kNoPhone[] = "No phone is connected through KDE Connect.";
    static constexpr char kNotConfirmed[] = "The phone didn't confirm the message.";
    static constexpr char kNoConversation[] =
        "The phone didn't open the group conversation, so nothing was sent.";

    // `phone` may be null (no phone link: every reply fails with kNoPhone).
    // Both outlive the sender.
    ReplySender(PhoneTextWatcher *phone, Scheduler &scheduler);
    ~ReplySender();
    Q_DISABLE_COPY_MOVE(ReplySender)

    // Returns at once. Success is logged ("Brevane reply: sent (...)"); a
    // failure calls `onFailure` once, on the main thread, with a message for
    // the user. `messageRowID` is a copied Messages database's row and plays
    // no part here.
    void send(const QString &handle, const QString &text, const std::optional<QString> &groupChatGUID,
        std::optional<qint64> messageRowID, Failure onFailure);

    // Why a reply cannot go now, for the reply field; none when a phone that
    // takes texts is connected.
    [[nodiscard]] std::optional<QString> unavailableReason() const;

private:
    struct Pending
    {
        quint64 serial = 0;
        QString deviceID;
        std::optional<qint64> threadID;
        bool group = false;
        // Sent to the handle's address instead of into its conversation.
        bool byAddress = false;
        // Handed to the link (after the conversation loaded, or without one).
        bool handedOver = false;
        QString handle;
        QString text;
        QString logWord;
        QDateTime sentAt;
        Failure onFailure;
        std::unique_ptr<ScheduledWork> deadline;
    };

    // The conversation of a pending reply loaded (or did not within kLoadSeconds): the reply goes.
    void handOver(quint64 serial, bool held);
    // What to call when the link answered whether it took the reply.
    [[nodiscard]] std::function<void(const std::optional<PhoneSendError> &)> taken(quint64 serial);
    [[nodiscard]] std::shared_ptr<Pending> pendingReply(quint64 serial) const;
    void sentOnPhone(const QString &deviceID, const PhoneMessage &message);
    void fail(const Failure &onFailure, const QString &message) const;

    PhoneTextWatcher *m_phone;
    Scheduler &m_scheduler;
    QList<std::shared_ptr<Pending>> m_pending;
    quint64 m_serial = 0;
    // Answers of the link that come after the sender is gone find this expired.
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace brevane
