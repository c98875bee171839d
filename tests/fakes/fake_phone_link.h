#pragma once

#include "platform/phone/phone_link.h"

#include <QList>
#include <QString>

namespace brevane {

// A phone link driven by the test: it says what the test set, hands on what
// the test emits, and records what was sent. Main thread.
class FakePhoneLink final : public PhoneLink
{
public:
    struct Sent
    {
        QString deviceID;
        // The conversation, or none for a new one to `address`.
        std::optional<qint64> threadID;
        QString address;
        QString text;
    };

    void setHandlers(Handlers handlers) override { m_handlers = std::move(handlers); }
    void start() override { started = true; }
    [[nodiscard]] bool daemonPresent() const override { return present; }
    [[nodiscard]] QList<PhoneDevice> devices() const override { return phones; }

    void replyToConversation(
        const QString &deviceID, qint64 threadID, const QString &text, SendDone done) override
    {
        sent.append({deviceID, threadID, {}, text});
        answer(std::move(done));
    }
    void sendWithoutConversation(
        const QString &deviceID, const QString &address, const QString &text, SendDone done) override
    {
        sent.append({deviceID, std::nullopt, address, text});
        answer(std::move(done));
    }

    void loadConversation(const QString &deviceID, qint64 threadID, Loaded loaded) override
    {
        loads.append({deviceID, threadID});
        if (holdsConversations)
            loaded(true);
        else
            waitingLoads.append(std::move(loaded));
    }

    // The daemon and one phone that relays texts and notifications.
    void connectPhone(const QString &id = QStringLiteral("phone1"), const QList<PhoneMessage> &held = {})
    {
        present = true;
        phones = {
            PhoneDevice {.id = id, .name = QStringLiteral("Pixel"), .texts = true, .notifications = true}};
        if (m_handlers.changed)
            m_handlers.changed();
        if (m_handlers.connected)
            m_handlers.connected(id, held);
    }
    void disconnectPhone(bool daemonToo = false)
    {
        phones.clear();
        present = !daemonToo;
        if (m_handlers.changed)
            m_handlers.changed();
    }
    void emitMessage(const PhoneMessage &message, const QString &deviceID = QStringLiteral("phone1"))
    {
        if (m_handlers.message)
            m_handlers.message(deviceID, message);
    }
    void emitNotification(const PhoneNotification &notification)
    {
        if (m_handlers.notification)
            m_handlers.notification(notification);
    }
    void emitNotificationRemoved(const QString &id, const QString &deviceID = QStringLiteral("phone1"))
    {
        if (m_handlers.notificationRemoved)
            m_handlers.notificationRemoved(deviceID, id);
    }

    bool started = false;
    bool present = false;
    QList<PhoneDevice> phones;
    QList<Sent> sent;
    // The conversations asked for before replies (device, thread).
    QList<std::pair<QString, qint64>> loads;
    // Whether a conversation asked for is held at once; when not, the loads wait here for the
    // test to answer them (or for nothing, as a phone that never answers).
    bool holdsConversations = true;
    QList<Loaded> waitingLoads;
    // What a send answers: none (taken) or an error.
    std::optional<PhoneSendError> sendError;

private:
    void answer(SendDone done) const
    {
        if (done)
            done(sendError);
    }

    Handlers m_handlers;
};

} // namespace brevane
