#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The conversation a phone text card answers in, written the way the card
// carries a conversation: "sms;-;<device>/<thread>" for a conversation with one
// person and "sms;+;<device>/<thread>" for a group (";+;" marks a group, as in
// every stored conversation identifier).
namespace brevane::PhoneThreadTarget {

struct Thread
{
    QString deviceID;
    qint64 threadID = 0;
    bool group = false;
    bool operator==(const Thread &) const = default;
};

[[nodiscard]] QString make(const Thread &thread);
// None for anything else (a Messages conversation identifier, a damaged text).
[[nodiscard]] std::optional<Thread> parse(const QString &target);

} // namespace brevane::PhoneThreadTarget
