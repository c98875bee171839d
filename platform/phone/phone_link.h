#pragma once

#include "core/messages/phone_message.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace brevane {

// A phone the link can reach now: paired, reachable, and what it relays.
struct PhoneDevice
{
    QString id;
    QString name;
    // The phone's conversations (texts in, replies out).
    bool texts = false;
    // The phone's app notifications.
    bool notifications = false;

    bool operator==(const PhoneDevice &) const = default;
};

// A notification an app posted on the phone.
struct PhoneNotification
{
    QString deviceID;
    QString id;
    // The Android app's name ("WhatsApp", "Signal", ...).
    QString appName;
    QString title;
    QString text;
    // The phone sent it while catching up on a connection (or it asked not to
    // be announced): history, not news.
    bool silent = false;

    bool operator==(const PhoneNotification &) const = default;
};

// Why a reply could not be handed to the phone.
struct PhoneSendError
{
    enum class Kind {
        noPhone, // no phone that takes texts is connected
        refused, // the link answered the call with an error
    };
    Kind kind = Kind::noPhone;
    QString detail;
};

// The phone link Linux users run in place of a messaging application on the
// computer: texts and app notifications in from a paired phone, texts out
// through it. Everything is asynchronous and arrives on the main thread; at
// rest nothing is polled (the link's signals drive every change).
//
// Made, started and destroyed on the main thread by the messages feature.
class PhoneLink
{
public:
    struct Handlers
    {
        // The link's daemon came or went, or a phone did: read daemonPresent() and devices().
        std::function<void()> changed;
        // A phone became usable for texts; `held` is the newest text of each of
        // its conversations as the link holds them at that moment (history).
        std::function<void(const QString &deviceID, const QList<PhoneMessage> &held)> connected;
        // A conversation's newest text changed or a conversation began, and a
        // text the link loaded on request: new, sent or replayed alike.
        std::function<void(const QString &deviceID, const PhoneMessage &message)> message;
        // A notification posted on the phone, or one the phone updated (a chat
        // app's notification of a conversation, with its newest message).
        std::function<void(const PhoneNotification &notification)> notification;
        // A notification the phone took back; an empty `id`: all of the phone's.
        std::function<void(const QString &deviceID, const QString &id)> notificationRemoved;
    };

    using SendDone = std::function<void(const std::optional<PhoneSendError> &error)>;
    using Loaded = std::function<void(bool held)>;

    virtual ~PhoneLink();

    // Replaces the handlers; call before start().
    virtual void setHandlers(Handlers handlers) = 0;
    // Begins following the link's daemon (also when it starts later).
    virtual void start() = 0;

    // Whether the link's daemon is running on the session bus.
    [[nodiscard]] virtual bool daemonPresent() const = 0;
    // Paired phones the daemon can reach now, in the daemon's order.
    [[nodiscard]] virtual QList<PhoneDevice> devices() const = 0;

    // Has the link hold a conversation before a reply to it: the link's daemon
    // forgets every conversation when the phone reconnects, and then drops a
    // reply to one it does not hold. Asks the phone for the conversation's
    // newest text; `loaded(true)` once the link holds it, `loaded(false)` at
    // once when it cannot ask. A phone that never answers never calls back:
    // the caller keeps its own deadline.
    virtual void loadConversation(const QString &deviceID, qint64 threadID, Loaded loaded) = 0;

    // Hands a text to the phone for a conversation it holds, or for a new
    // conversation with one address. `done` says only whether the link took
    // it: the phone tells that it went out by showing it in the conversation
    // as sent (a `message` of type sent).
    virtual void replyToConversation(
        const QString &deviceID, qint64 threadID, const QString &text, SendDone done) = 0;
    virtual void sendWithoutConversation(
        const QString &deviceID, const QString &address, const QString &text, SendDone done) = 0;
};

// KDE Connect's daemon (kdeconnectd) on the session bus, over a connection of the link's own.
[[nodiscard]] std::unique_ptr<PhoneLink> makeKdeConnectPhoneLink();

} // namespace brevane
