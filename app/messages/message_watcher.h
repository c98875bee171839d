#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace brevane {

// Reads the user's Messages database (Paths::messagesDatabase()), which
// belongs to another application: read-only, one connection per use, closed
// before returning.
class MessageWatcher
{
public:
    // The chat a reply to the message with `rowID` should go to, as Messages
    // knows it now: the guid of the message's chat (the highest chat id when the
    // message sits in several) when that chat is a group, else the chat's room
    // name as an "any;+;" identifier. None when the database cannot be read,
    // the lookup will not prepare, there is no such message, or it is a
    // one-to-one chat; the reply then uses what the card carried. Any thread;
    // blocks on the database.
    [[nodiscard]] static std::optional<QString> sendTimeChatTarget(qint64 rowID);
};

} // namespace brevane
