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

// Sends replies to texts through the phone link: into the conversation the
// card came from when the card carries one, else as a new conversation with
// the card's handle. The link only says it took the text; a reply counts as
// sent when the phone shows it in the conversation as sent, within
// kConfirmSeconds, and as failed otherwise. Owned by the messages feature; main
// thread only. Nothing blocks: the link answers asynchronously.
class ReplySender
{
public:
    using Failure = std::function<void(const QString &message)>;

    // How long the phone has to show a reply as sent. A phone that is awake
    // relays its sent text within seconds; a minute covers a slow network
    // without leaving a person believing a text went that did not.
    static constexpr double kConfirmSeconds = 60.0;

    static constexpr char kNoPhone[] = "No phone is connected through KDE Connect.";
    static constexpr char kNotConfirmed[] = "The phone didn't confirm the message.";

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
        QString handle;
        QString text;
        QString logWord;
        QDateTime sentAt;
        Failure onFailure;
        std::unique_ptr<ScheduledWork> deadline;
    };

    void sentOnPhone(const QString &deviceID, const PhoneMessage &message);
    void fail(const Failure &onFailure, const QString &message) const;

    PhoneTextWatcher *m_phone;
    Scheduler &m_scheduler;
    QList<std::shared_ptr<Pending>> m_pending;
    quint64 m_serial = 0;
};

} // namespace brevane
