#include "app/messages/message_watcher.h"

#include "core/cards/chat_target.h"
#include "core/cards/message_router.h"
#include "core/cards/message_text.h"
#include "core/cards/self_echo_filter.h"
#include "core/cards/typed_stream.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/scheduler.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/files/file_events.h"
#include "platform/logging/logging.h"
#include "platform/paths/paths.h"
#include "platform/sqlite/sqlite_database.h"

#include <QDateTime>
#include <QFileInfo>

#include <atomic>
#include <vector>

namespace brevane {
namespace {

constexpr char kSeed[] = "SELECT MAX(ROWID) FROM message;";

// Eight columns: row id, text, sender handle, from-me flag, archived body, the
// guid of the message's chat (the highest chat id when it sits in several),
// the number of handles in that chat, the room name.
constexpr char kConversationQuery[] =
    "SELECT m.ROWID, m.text, h.id, m.is_from_me, m.attributedBody,\n"
    "       (SELECT c.guid FROM chat_message_join cmj\n"
    "          JOIN chat c ON c.ROWID = cmj.chat_id\n"
    "         WHERE cmj.message_id = m.ROWID\n"
    "         ORDER BY cmj.chat_id DESC LIMIT 1),\n"
    "       (SELECT COUNT(*) FROM chat_handle_join chj\n"
    "         WHERE chj.chat_id = (SELECT cmj2.chat_id FROM chat_message_join cmj2\n"
    "                               WHERE cmj2.message_id = m.ROWID\n"
    "                               ORDER BY cmj2.chat_id DESC LIMIT 1)),\n"
    "       m.cache_roomnames\n"
    "FROM message m JOIN handle h ON m.handle_id = h.ROWID\n"
    "WHERE (m.text IS NOT NULL OR m.attributedBody IS NOT NULL) AND m.ROWID > ?\n"
    "ORDER BY m.ROWID ASC;";

// The first five columns only, for a schema without the chat tables.
constexpr char kPlainQuery[] = "SELECT m.ROWID, m.text, h.id, m.is_from_me, m.attributedBody\n"
                               "FROM message m JOIN handle h ON m.handle_id = h.ROWID\n"
                               "WHERE (m.text IS NOT NULL OR m.attributedBody IS NOT NULL) AND m.ROWID > ?\n"
                               "ORDER BY m.ROWID ASC;";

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

constexpr double kLatency = 0.5;

// The highest row id; 0 for a table without messages, none when the
// statement gives no answer (no message table yet).
std::optional<qint64> seedFrom(SqliteDatabase &db)
{
    SqliteStatement seed = db.prepare(QString::fromUtf8(kSeed));
    if (seed.step() != SqliteStatement::Step::row)
        return std::nullopt;
    return seed.columnInt64(0).value_or(0);
}

const char *yesNo(bool value)
{
    return value ? "true" : "false";
}

} // namespace

// Everything the polls touch; only on the queue, except `stopped`.
struct MessageWatcher::State : std::enable_shared_from_this<MessageWatcher::State>
{
    QString dbPath;
    QList<VIPContact> contacts;
    QList<VIPEntry> vipEntries;
    Callbacks callbacks;
    FileEvents *fileEvents = nullptr;
    Scheduler *scheduler = nullptr;
    SerialQueue *queue = nullptr;

    qint64 lastRowID = 0;
    // Apart from lastRowID: a database without messages seeds at 0, and the
    // first text written to it is new, not history to skip.
    bool seeded = false;
    SelfEchoFilter selfEchoes {2.0};
    // Also read on the main thread, by the safety poll.
    std::atomic<bool> hadAccess {false};
    bool troubleReported = false;
    std::vector<std::unique_ptr<FileWatch>> watches;
    std::unique_ptr<ScheduledWork> pendingPoll;
    std::atomic<bool> stopped {false};

    void installWatches();
    void fileChanged(bool replaced, bool isFolder);
    void poll();
    void readRows(SqliteDatabase &db);
    // On the main thread, unless the watcher was stopped or is gone by then.
    void deliver(std::function<void(const Callbacks &)> call);
};

void MessageWatcher::State::deliver(std::function<void(const Callbacks &)> call)
{
    MainQueue::async([weak = weak_from_this(), call = std::move(call)] {
        const std::shared_ptr<State> state = weak.lock();
        if (state && !state->stopped)
            call(state->callbacks);
    });
}

void MessageWatcher::State::installWatches()
{
    watches.clear();
    if (!fileEvents || stopped)
        return;
    const QString folder = QFileInfo(dbPath).path();
    const QString paths[] = {folder, dbPath, dbPath + QStringLiteral("-wal")};
    for (const QString &path : paths) {
        const bool isFolder = path == folder;
        // Handlers run on the main thread; a watch ends before the queue does.
        std::unique_ptr<FileWatch> watch =
            fileEvents->watch(path, [queue = queue, weak = weak_from_this(), isFolder](bool replaced) {
                queue->async([weak, replaced, isFolder] {
                    if (const std::shared_ptr<State> state = weak.lock())
                        state->fileChanged(replaced, isFolder);
                });
            });
        if (watch)
            watches.push_back(std::move(watch));
    }
}

void MessageWatcher::State::fileChanged(bool replaced, bool isFolder)
{
    if (stopped)
        return;
    // A file created, replaced or moved in the folder gets a watch of its own.
    if (replaced || isFolder)
        installWatches();
    if (pendingPoll && pendingPoll->isPending())
        return; // the first event of a burst decides when the poll runs
    pendingPoll = scheduler->schedule(kLatency, [queue = queue, weak = weak_from_this()] {
        queue->async([weak] {
            if (const std::shared_ptr<State> state = weak.lock())
                state->poll();
        });
    });
}

void MessageWatcher::State::poll()
{
    if (stopped)
        return;
    if (watches.empty())
        installWatches();
    SqliteDatabase db = SqliteDatabase::openReadOnly(dbPath);
    if (!db.isOpen()) {
        if (hadAccess && !troubleReported) {
            troubleReported = true;
            qCWarning(
                lcMessages, "Brevane: lost read access to chat.db (Full Disk Access revoked while running)");
            deliver([](const Callbacks &c) { c.onTrouble(); });
        }
        return;
    }
    hadAccess = true;
    if (troubleReported) {
        troubleReported = false;
        qCInfo(lcMessages, "Brevane: chat.db readable again");
        deliver([](const Callbacks &c) { c.onRecovered(); });
    }
    if (!seeded) {
        if (const std::optional<qint64> seed = seedFrom(db)) {
            seeded = true;
            lastRowID = *seed;
            if (lastRowID > 0) {
                qCInfo(lcMessages,
                    "Brevane: Messages access became available; watcher seeded from ROWID %lld",
                    static_cast<long long>(lastRowID));
                return;
            }
        }
    }
    readRows(db);
}

void MessageWatcher::State::readRows(SqliteDatabase &db)
{
    bool conversation = true;
    SqliteStatement rows = db.prepare(QString::fromUtf8(kConversationQuery));
    if (!rows.isValid()) {
        qCWarning(lcMessages,
            "Brevane: chat.db conversation columns unavailable (%s); group replies fall back to 1:1",
            qUtf8Printable(db.errorMessage()));
        conversation = false;
        rows = db.prepare(QString::fromUtf8(kPlainQuery));
        if (!rows.isValid())
            return;
    }
    if (!rows.bindInt64(1, lastRowID))
        return;
    while (rows.step() == SqliteStatement::Step::row) {
        const qint64 rowID = rows.columnInt64(0).value_or(0);
        // Before any test: a skipped row is never read again.
        lastRowID = std::max(lastRowID, rowID);
        const std::optional<QString> handle = rows.columnText(2);
        if (!handle)
            continue;
        const bool fromMe = rows.columnInt64(3).value_or(0) != 0;
        // Both read in place and only up to the bound, however long the stored value is.
        std::optional<QString> text;
        if (const std::optional<QByteArrayView> plain = rows.columnBytes(1); plain && !plain->isEmpty())
            text = MessageText::fromUtf8(*plain);
        else if (const std::optional<QByteArrayView> body = rows.columnBytes(4); body && !body->isEmpty())
            text = TypedStream::decodeText(QByteArray::fromRawData(body->data(), body->size()));
        if (!text || text->isEmpty())
            continue;

        std::optional<QString> chatTarget;
        if (conversation) {
            const std::optional<QString> guid = rows.columnText(5);
            if (guid && !guid->isEmpty() && ChatTarget::isGroup(*guid, rows.columnInt64(6).value_or(0)))
                chatTarget = guid;
            if (!chatTarget && !rows.isNull(7))
                chatTarget = ChatTarget::appleScriptGUIDFromRoomName(rows.columnText(7));
        }

        const MessageClassification classification =
            MessageRouter::classify(*text, *handle, fromMe, vipEntries);
        switch (classification.kind()) {
        case MessageClassification::Kind::otp: {
            qCInfo(lcMessages, "Brevane OTP match rowID=%lld", static_cast<long long>(rowID));
            deliver([code = *classification.code(), handle = *handle](
                        const Callbacks &c) { c.onOTP(code, handle); });
            break;
        }
        case MessageClassification::Kind::urgent:
            qCInfo(lcMessages, "Brevane urgent match rowID=%lld", static_cast<long long>(rowID));
            deliver([handle = *handle, text = *text](const Callbacks &c) { c.onUrgent(handle, text); });
            break;
        case MessageClassification::Kind::ignored:
            break;
        case MessageClassification::Kind::vip: {
            const QString name = *classification.name();
            const std::optional<VIPEntry> entry = MessageRouter::matchedVIP(*handle, vipEntries);
            const bool isSelf = entry && entry->isSelf;
            if (selfEchoes.isEcho(name, *text, isSelf, scheduler->now())) {
                qCInfo(lcMessages, "Brevane VIP self-echo dropped rowID=%lld fromMe=%s",
                    static_cast<long long>(rowID), yesNo(fromMe));
                break;
            }
            qCInfo(lcMessages, "Brevane VIP match rowID=%lld fromMe=%s", static_cast<long long>(rowID),
                yesNo(fromMe));
            std::optional<QString> imagePath;
            for (const VIPContact &contact : std::as_const(contacts)) {
                if (contact.name == name) {
                    imagePath = contact.photoPath();
                    break;
                }
            }
            qCInfo(lcMessages, "Brevane VIP thread rowID=%lld group=%s", static_cast<long long>(rowID),
                yesNo(chatTarget.has_value()));
            deliver([name, text = *text, handle = *handle, imagePath, chatTarget, rowID](
                        const Callbacks &c) { c.onNew(name, text, handle, imagePath, chatTarget, rowID); });
            break;
        }
        }
    }
}

MessageWatcher::MessageWatcher(QString dbPath, QList<VIPContact> contacts, Callbacks callbacks,
    FileEvents *fileEvents, Scheduler &scheduler, std::unique_ptr<SerialQueue> queue)
    : m_state(std::make_shared<State>())
    , m_scheduler(scheduler)
    , m_queue(std::move(queue))
{
    m_state->dbPath = std::move(dbPath);
    for (const VIPContact &contact : contacts)
        m_state->vipEntries.append(VIPEntry {contact.name, contact.phone, contact.isSelf});
    m_state->contacts = std::move(contacts);
    m_state->callbacks = std::move(callbacks);
    m_state->fileEvents = fileEvents;
    m_state->scheduler = &scheduler;
    m_state->queue = m_queue.get();
}

MessageWatcher::~MessageWatcher()
{
    stop();
    // Ends the watches and the pending poll on the queue before it drains and goes.
    m_queue->sync([state = m_state] {
        state->watches.clear();
        state->pendingPoll.reset();
    });
}

const QList<VIPEntry> &MessageWatcher::vipEntries() const
{
    return m_state->vipEntries;
}

void MessageWatcher::start()
{
    if (std::exchange(m_started, true) || m_stopped)
        return;
    SqliteDatabase db = SqliteDatabase::openReadOnly(m_state->dbPath);
    if (db.isOpen()) {
        if (const std::optional<qint64> seed = seedFrom(db)) {
            m_state->seeded = true;
            m_state->lastRowID = *seed;
        }
    } else if (!QFileInfo::exists(m_state->dbPath)) {
        // The usual case here: the database is a copy from another computer, and there is none.
        qCInfo(lcMessages, "Brevane: no Messages database at %s, so no texts are read from one",
            qUtf8Printable(m_state->dbPath));
    } else {
        qCWarning(lcMessages, "Brevane: cannot open the Messages database at %s; check that it is readable",
            qUtf8Printable(m_state->dbPath));
    }
    db.close();
    qCInfo(lcMessages, "Brevane Messages watcher started from ROWID %lld, %lld VIP(s)",
        static_cast<long long>(m_state->lastRowID), static_cast<long long>(m_state->contacts.size()));

    bool watching = false;
    m_queue->sync([state = m_state, &watching] {
        state->installWatches();
        watching = !state->watches.empty();
    });
    m_safetyInterval = watching ? 300.0 : 60.0;
    armSafetyPoll();
}

void MessageWatcher::armSafetyPoll()
{
    m_safetyPoll = m_scheduler.scheduleCoarse(m_safetyInterval, [this] {
        // Without a database, and none read before, there is nothing to read and no access to
        // lose: a look at its path here, and no worker started for the queue.
        if (m_state->hadAccess || QFileInfo::exists(m_state->dbPath))
            m_queue->async([state = m_state] { state->poll(); });
        armSafetyPoll();
    });
}

void MessageWatcher::stop()
{
    if (std::exchange(m_stopped, true))
        return;
    m_state->stopped = true;
    m_safetyPoll.reset();
    m_queue->async([state = m_state] {
        state->watches.clear();
        state->pendingPoll.reset();
    });
}

void MessageWatcher::waitForPolls()
{
    m_queue->sync([] {});
}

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
