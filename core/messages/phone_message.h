#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace brevane {

// One text of a phone's conversations as the phone link relays it: the SMS or
// MMS with its thread, its addresses and the phone's own date.
struct PhoneMessage
{
    // The phone's message boxes, by the numbers the phone link gives them.
    enum class Type {
        received = 1,
        sent = 2,
        draft = 3,
        outbox = 4,
        failed = 5,
        queued = 6,
    };
    // Bit flags of `event`.
    static constexpr int kTextEvent = 0x1;
    static constexpr int kGroupEvent = 0x2;

    int event = kTextEvent;
    QString body;
    // As the phone writes them, in the user's own formats. A received
    // message's sender comes first.
    QStringList addresses;
    // Milliseconds since the Unix epoch, by the phone's clock.
    qint64 date = 0;
    int type = int(Type::received);
    bool read = false;
    qint64 threadID = 0;
    qint64 uID = 0;
    qint64 subID = 0;

    [[nodiscard]] bool isReceived() const { return type == int(Type::received); }
    [[nodiscard]] bool isSent() const { return type == int(Type::sent); }
    // A conversation with more than one other person.
    [[nodiscard]] bool isGroup() const { return (event & kGroupEvent) != 0 || addresses.size() > 1; }
    // Who sent a received message (the first address); empty without one.
    [[nodiscard]] QString sender() const { return addresses.isEmpty() ? QString() : addresses.first(); }

    bool operator==(const PhoneMessage &) const = default;
};

} // namespace brevane
