#include "app/messages/message_watcher.h"

#include "core/cards/chat_target.h"
#include "platform/logging/logging.h"
#include "platform/paths/paths.h"
#include "platform/sqlite/sqlite_database.h"

namespace brevane {
namespace {

// The guid of the message's chat, the number of handles in that chat, and the
// message's room name. A message in several chats counts as in the newest one
// (highest chat id), for both the guid and the handle count.
constexpr char kSendTimeLookup[] =
    "SELECT (SELECT c.guid FROM chat_message_join cmj\n"
    "          JOIN chat c ON c.ROWID = cmj.chat_id\n"
    "         WHERE cmj.message_id = m.ROWID\n"
    "         ORDER BY cmj.chat_id DESC LIMIT 1),\n"
    "       (SELECT COUNT(*) FROM chat_handle_join chj\n"
    "         WHERE chj.chat_id = (SELECT cmj2.chat_id FROM chat_message_join cmj2\n"
    "                               WHERE cmj2.message_id = m.ROWID\n"
    "                               ORDER BY cmj2.chat_id DESC LIMIT 1)),\n"
    "       m.cache_roomnames\n"
    "FROM message m WHERE m.ROWID = ?;";

} // namespace

std::optional<QString> MessageWatcher::sendTimeChatTarget(qint64 rowID)
{
    // Always the file under the home folder, whatever path a running watcher was given.
    SqliteDatabase db = SqliteDatabase::openReadOnly(Paths::messagesDatabase());
    if (!db.isOpen()) {
        qCInfo(lcMessages, "Brevane reply: chat.db unreadable at send time; using what the card carried");
        return std::nullopt;
    }
    SqliteStatement lookup = db.prepare(QString::fromUtf8(kSendTimeLookup));
    if (!lookup.isValid()) {
        qCInfo(lcMessages, "Brevane reply: send-time lookup would not prepare (%s)",
            qUtf8Printable(db.errorMessage()));
        return std::nullopt;
    }
    if (!lookup.bindInt64(1, rowID) || lookup.step() != SqliteStatement::Step::row)
        return std::nullopt;

    const std::optional<QString> guid = lookup.columnText(0);
    const qint64 participants = lookup.columnInt64(1).value_or(0);
    if (guid && !guid->isEmpty() && ChatTarget::isGroup(*guid, participants))
        return guid;
    if (const std::optional<QString> roomName = lookup.columnText(2))
        return ChatTarget::appleScriptGUIDFromRoomName(roomName);
    return std::nullopt;
}

} // namespace brevane
