/*
 * Reports the desktop's new notifications that the mirror policy does not ignore, from two
 * sources: rows of a SQLite database and, when a NotificationRecords is given, a live stream.
 * Reading and deciding happen on one serial queue. File events, a timed wake and a periodic sweep
 * lead to scan(), which lists the rows, asks the cursor which are due and fetches those. Both
 * sources meet in surface(), which fills an outbox that the main thread empties in batches. The
 * file, stream and timer callbacks hold the shared State weakly, so late ones do nothing.
 */
#include "app/messages/notification_mirror_watcher.h"

#include "core/messages/notification_mirror_cursor.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/scheduler.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/files/file_events.h"
#include "platform/logging/latency_trace.h"
#include "platform/logging/logging.h"
#include "platform/notifications/notification_records.h"
#include "platform/sqlite/sqlite_database.h"

#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace brevane {
namespace {

constexpr char kRowList[] = "SELECT rec_id, delivered_date FROM record";
// The sample that probeFormat() tries to parse; one success among them is enough.
constexpr char kNewestIDs[] = "SELECT rec_id FROM record ORDER BY rec_id DESC LIMIT 5";
// The LEFT JOIN still returns a record whose app row is missing, with a null identifier.
constexpr char kOneRecord[] =
    "SELECT a.identifier, r.data, r.delivered_date FROM record r LEFT JOIN app a ON "
    "a.app_id = r.app_id WHERE r.rec_id = ?";
// Seconds from a file event to the scan it causes.
constexpr double kDebounce = 0.3;
// Added to delivered_date, once that is turned from seconds into milliseconds, to get Unix time:
// 10.5 becomes 978307210500.
constexpr qint64 kReferenceMSecs = 978307200000;
// A flood of notifications (any stranger in a chat app can send one) reaches
// the main thread in turns of at most this many, so input and drawing run in
// between...
constexpr qsizetype kSurfaceBatch = 64;
// ...and waits in at most this many; what comes beyond is dropped and counted
// in the log. Far above what any person's chat apps post while the main thread
// takes one turn.
constexpr qsizetype kOutboxLimit = 5000;

// Only a missing table or column says the format changed; a busy or locked
// database says nothing about it.
bool isSchemaError(const QString &message)
{
    // Compares with the start of SQLite's own messages: "no such table: record" matches, "database
    // is locked" does not.
    return message.startsWith(QLatin1String("no such table"))
        || message.startsWith(QLatin1String("no such column"));
}

// What fetching one record told.
enum class Fetch {
    notification, // parsed
    passedOver, // definitely not a notification: no row, no data, not parseable
    failed, // no answer (the database would not open, or was busy)
};

} // namespace

// Kept apart from the watcher so that callbacks can hold it weakly. Its fields are used on the
// queue once started, except the atomic `stopped`, the fields under outboxLock and the two
// handlers, which run on the main thread. The file events, records, scheduler and queue are not
// owned and must outlive the work.
struct NotificationMirrorWatcher::State : std::enable_shared_from_this<NotificationMirrorWatcher::State>
{
    QStringList vipNames;
    SurfaceHandler onSurface;
    StatusHandler onStatus;
    FileEvents *fileEvents = nullptr;
    NotificationRecords *records = nullptr;
    Scheduler *scheduler = nullptr;
    SerialQueue *queue = nullptr;
    QString folder;
    QString database;

    NotificationMirrorCursor cursor {QDateTime()};
    std::vector<std::unique_ptr<FileWatch>> watches;
    std::unique_ptr<NotificationStream> stream;
    std::unique_ptr<ScheduledWork> pending;
    std::unique_ptr<ScheduledWork> wake;
    // The last status set, perhaps not delivered yet. scan() and the stream's handler also branch
    // on its kind.
    MirrorStatus lastStatus = MirrorStatus::starting();
    // False until a scan has managed to list the rows; that scan surfaces nothing.
    bool baselined = false;
    // Set when probeFormat() reached no verdict, so that the next scan able to list the rows
    // probes again.
    bool probeOwed = false;
    // Notifications the desktop's stream brought since the start.
    qint64 streamSeen = 0;
    std::atomic<bool> stopped {false};

    // Decided notifications on their way to the main thread: filled on the
    // queue, emptied on the main thread by drainOutbox().
    std::mutex outboxLock;
    std::deque<std::pair<MirroredNotification, NotificationMirrorPolicy::Decision>> outbox;
    qint64 droppedInFlood = 0; // guarded by outboxLock
    std::optional<MirrorStatus> statusToPost; // guarded by outboxLock
    // What each of the stream's notifications said last (a hash of its texts), by record id: an
    // update in place keeps its id, and is news only when its text changed.
    QHash<qint64, size_t> streamTexts;

    bool installWatches();
    void debounceScan();
    void scan();
    std::optional<QList<NotificationMirrorCursor::Row>> listRows();
    void probeFormat(qint64 count);
    Fetch fetch(SqliteDatabase &db, qint64 id, std::optional<MirroredNotification> &out) const;
    void scheduleWake(const QList<NotificationMirrorCursor::Row> &rows);
    void setStatus(const MirrorStatus &status);
    // True when the notification was handed on (its decision is not `ignore`).
    bool surface(const MirroredNotification &notification);
    void surfaceFromStream(const MirroredNotification &notification);
    static void drainOutbox(const std::weak_ptr<State> &weak);
    void runOnQueue(void (State::*work)());
};

void NotificationMirrorWatcher::State::runOnQueue(void (State::*work)())
{
    queue->async([weak = weak_from_this(), work] {
        if (const std::shared_ptr<State> state = weak.lock())
            (state.get()->*work)();
    });
}

// Watches the folder as well as the files, because the database or its write-ahead log may appear
// later or be replaced; a folder event or a replacement installs all watches again. True when at
// least one watch took.
bool NotificationMirrorWatcher::State::installWatches()
{
    watches.clear();
    if (!fileEvents || stopped)
        return false;
    const QString paths[] = {folder, database, database + QStringLiteral("-wal")};
    for (const QString &path : paths) {
        const bool isFolder = path == folder;
        std::unique_ptr<FileWatch> watch =
            fileEvents->watch(path, [queue = queue, weak = weak_from_this(), isFolder](bool replaced) {
                // Handled in a queued task, so that installWatches() does not destroy a watch from
                // inside that watch's own callback.
                queue->async([weak, replaced, isFolder] {
                    const std::shared_ptr<State> state = weak.lock();
                    if (!state || state->stopped)
                        return;
                    if (replaced || isFolder)
                        state->installWatches();
                    state->debounceScan();
                });
            });
        if (watch)
            watches.push_back(std::move(watch));
    }
    return !watches.empty();
}

// Holds one pending scan: a new event puts a fresh timer in place of the old one.
void NotificationMirrorWatcher::State::debounceScan()
{
    pending = scheduler->schedule(kDebounce, [self = weak_from_this()] {
        if (const std::shared_ptr<State> state = self.lock())
            state->runOnQueue(&State::scan);
    });
}

// Call it on the queue only, as lastStatus has no lock.
void NotificationMirrorWatcher::State::setStatus(const MirrorStatus &status)
{
    if (status == lastStatus)
        return;
    lastStatus = status;
    // One status on its way to the main thread at a time, the newest: a flood that moves the
    // count with every notification must not queue a block per notification.
    {
        std::lock_guard lock(outboxLock);
        // A value still waiting means a main-thread block is queued and will take whatever is
        // newest by then. Counts 5, 6 and 7 set while the main thread is busy give one call, with
        // 7.
        const bool onItsWay = statusToPost.has_value();
        statusToPost = status;
        if (onItsWay)
            return;
    }
    MainQueue::async([weak = weak_from_this()] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        std::optional<MirrorStatus> newest;
        {
            std::lock_guard lock(state->outboxLock);
            newest.swap(state->statusToPost);
        }
        // Tested on the main thread, so a status queued before stop() is not delivered after it.
        if (newest && !state->stopped)
            state->onStatus(*newest);
    });
}

bool NotificationMirrorWatcher::State::surface(const MirroredNotification &notification)
{
    const NotificationMirrorPolicy::Decision decision =
        NotificationMirrorPolicy::decide(notification, vipNames);
    if (decision.kind == NotificationMirrorPolicy::Decision::Kind::ignore)
        return false;
    LatencyTrace::mark("mirror: decided on its queue");
    {
        std::lock_guard lock(outboxLock);
        // At the limit the arriving notification is dropped, not the oldest. Only the first drop
        // logs here; drainOutbox() logs the total once the outbox is empty.
        if (qsizetype(outbox.size()) >= kOutboxLimit) {
            if (droppedInFlood++ == 0)
                qCWarning(lcMessages, "Brevane notification mirror: flooded; notifications dropped");
            return true;
        }
        outbox.emplace_back(notification, decision);
        // A non-empty outbox has a drain queued, so only the notification that ends its emptiness
        // posts one.
        if (outbox.size() > 1)
            return true; // a drain is already on its way
    }
    MainQueue::async([weak = weak_from_this()] { drainOutbox(weak); });
    return true;
}

void NotificationMirrorWatcher::State::surfaceFromStream(const MirroredNotification &notification)
{
    // Chat apps replace a conversation's notification with its newest message: a replacement
    // whose text changed is that message. One that says the same again (a count, a re-post) is
    // not news.
    const size_t text =
        qHashMulti(0, notification.title, notification.subtitle.value_or(QString()), notification.body);
    // If record 7 says "a", "a" again and then "b", it is surfaced twice: the repeat has the same
    // hash and stops here.
    const auto seen = streamTexts.constFind(notification.recordID);
    if (seen != streamTexts.cend() && *seen == text)
        return;
    constexpr qsizetype kRemembered = 4096;
    // Only a new id can grow the table, so an update of a known one never empties it. Once
    // emptied, a repeat of an earlier text counts as news again.
    if (seen == streamTexts.cend() && streamTexts.size() >= kRemembered)
        streamTexts.clear();
    streamTexts.insert(notification.recordID, text);
    surface(notification);
}

// Takes at most one batch per turn: 150 waiting notifications go out as 64, 64 and 22. The next
// drain is posted under the lock that saw the remainder, which keeps the rule surface() relies on.
void NotificationMirrorWatcher::State::drainOutbox(const std::weak_ptr<State> &weak)
{
    const std::shared_ptr<State> state = weak.lock();
    if (!state)
        return;
    LatencyTrace::mark("mirror: on the main thread");
    std::vector<std::pair<MirroredNotification, NotificationMirrorPolicy::Decision>> batch;
    {
        std::lock_guard lock(state->outboxLock);
        while (!state->outbox.empty() && qsizetype(batch.size()) < kSurfaceBatch) {
            batch.push_back(std::move(state->outbox.front()));
            state->outbox.pop_front();
        }
        if (!state->outbox.empty())
            MainQueue::async([weak] { drainOutbox(weak); });
        else if (const qint64 dropped = std::exchange(state->droppedInFlood, 0))
            qCWarning(lcMessages, "Brevane notification mirror: %lld notifications dropped in a flood",
                static_cast<long long>(dropped));
    }
    // The handler runs outside the lock, so the queue can go on adding. `stopped` is tested for
    // each notification because stop() may come between two of them.
    for (const auto &[notification, decision] : batch) {
        if (state->stopped)
            return;
        state->onSurface(notification, decision);
    }
}

// No value means the rows could not be read; an empty list means there are none. scan() depends on
// the difference, since an empty list is a valid baseline.
std::optional<QList<NotificationMirrorCursor::Row>> NotificationMirrorWatcher::State::listRows()
{
    SqliteDatabase db = SqliteDatabase::openReadOnly(database);
    if (!db.isOpen()) {
        // Without a database the stream is the mirror's whole source.
        if (stream && !QFileInfo::exists(database))
            setStatus(MirrorStatus::following(streamSeen));
        else
            setStatus(MirrorStatus::noAccess());
        return std::nullopt;
    }
    SqliteStatement list = db.prepare(QString::fromUtf8(kRowList));
    // Only a schema error changes the status; after other errors the previous one stands.
    if (!list.isValid()) {
        if (isSchemaError(db.errorMessage()))
            setStatus(MirrorStatus::unrecognized());
        return std::nullopt;
    }
    QList<NotificationMirrorCursor::Row> rows;
    for (;;) {
        const SqliteStatement::Step step = list.step();
        if (step == SqliteStatement::Step::done)
            break;
        if (step == SqliteStatement::Step::error)
            return std::nullopt; // busy or locked: the next scan reads again
        // A null date becomes 0, which gives the row the reference time instead of an invalid
        // date.
        const double delivered = list.columnType(1) == SqliteStatement::ColumnType::null
            ? 0.0
            : list.columnText(1).value_or(QString()).toDouble();
        rows.append({list.columnInt64(0).value_or(0),
            QDateTime::fromMSecsSinceEpoch(kReferenceMSecs + qint64(delivered * 1000.0), Qt::UTC)});
    }
    return rows;
}

// The result decides whether scan() marks the record as seen: a failed one stays due, a
// passed-over one is done with.
Fetch NotificationMirrorWatcher::State::fetch(
    SqliteDatabase &db, qint64 id, std::optional<MirroredNotification> &out) const
{
    SqliteStatement one = db.prepare(QString::fromUtf8(kOneRecord));
    if (!one.isValid())
        return isSchemaError(db.errorMessage()) ? Fetch::passedOver : Fetch::failed;
    if (!one.bindInt64(1, id))
        return Fetch::failed;
    const SqliteStatement::Step step = one.step();
    if (step == SqliteStatement::Step::error)
        return Fetch::failed;
    if (step == SqliteStatement::Step::done)
        return Fetch::passedOver;
    const std::optional<QByteArray> data = one.columnBlob(1);
    if (!data)
        return Fetch::passedOver;
    const std::optional<QVariant> record = NotificationRecords::decodePropertyList(*data);
    if (!record)
        return Fetch::passedOver;
    // Handed to the parser in the database's own seconds, without the offset listRows() adds.
    const double delivered = one.columnText(2).value_or(QString()).toDouble();
    out = NotificationRecordParser::parse(id, one.columnText(0), *record, delivered);
    return out ? Fetch::notification : Fetch::passedOver;
}

void NotificationMirrorWatcher::State::probeFormat(qint64 count)
{
    probeOwed = false;
    // With no rows there is nothing to parse, so nothing speaks against the format.
    if (count == 0) {
        setStatus(MirrorStatus::watching(0));
        return;
    }
    SqliteDatabase db = SqliteDatabase::openReadOnly(database);
    if (!db.isOpen()) {
        setStatus(MirrorStatus::watching(count));
        return;
    }
    QList<qint64> ids;
    SqliteStatement newest = db.prepare(QString::fromUtf8(kNewestIDs));
    while (newest.isValid() && newest.step() == SqliteStatement::Step::row)
        ids.append(newest.columnInt64(0).value_or(0));
    newest.finalize();
    bool parsed = false;
    bool undecided = false;
    for (const qint64 id : std::as_const(ids)) {
        std::optional<MirroredNotification> notification;
        const Fetch result = fetch(db, id, notification);
        parsed = parsed || result == Fetch::notification;
        undecided = undecided || result == Fetch::failed;
    }
    // One parsed record settles it, even beside failures. Four passed over and one failed give no
    // verdict; five passed over mean an unrecognized format.
    if (parsed)
        setStatus(MirrorStatus::watching(count));
    else if (undecided)
        probeOwed = true; // a busy database is no verdict: probe again at the next scan
    else
        setStatus(MirrorStatus::unrecognized());
}

// Arms one scan for the next delivery time the cursor finds in the rows, since no file event need
// come at that moment.
void NotificationMirrorWatcher::State::scheduleWake(const QList<NotificationMirrorCursor::Row> &rows)
{
    wake.reset();
    const QDateTime now = scheduler->now();
    const std::optional<QDateTime> next = cursor.nextScheduled(rows, now);
    if (!next)
        return;
    // Half a second past that time, and at least half a second from now: a date 2000 ms ahead
    // gives 2.5 s, one 3000 ms ago gives 0.5 s.
    const double delay = std::max(double(now.msecsTo(*next)) / 1000.0 + 0.5, 0.5);
    wake = scheduler->schedule(delay, [self = weak_from_this()] {
        if (const std::shared_ptr<State> state = self.lock())
            state->runOnQueue(&State::scan);
    });
}

// Runs on the queue. A failed listing leaves `baselined` as it was, so the first scan that
// succeeds takes the baseline, however long after start() that is.
void NotificationMirrorWatcher::State::scan()
{
    if (stopped)
        return;
    const std::optional<QList<NotificationMirrorCursor::Row>> rows = listRows();
    if (!rows)
        return;
    const QDateTime now = scheduler->now();
    if (!baselined) {
        cursor = NotificationMirrorCursor(now);
        cursor.baseline(*rows, now);
        baselined = true;
        // The files may not have been there when start() tried to watch them.
        if (watches.empty())
            installWatches();
        probeFormat(rows->size());
        scheduleWake(*rows);
        return;
    }
    const QList<qint64> due = cursor.due(*rows, now);
    if (!due.isEmpty()) {
        SqliteDatabase db = SqliteDatabase::openReadOnly(database);
        for (const qint64 id : due) {
            if (!db.isOpen())
                break; // nothing fetched, nothing lost: due again at the next scan
            std::optional<MirroredNotification> notification;
            const Fetch result = fetch(db, id, notification);
            if (result == Fetch::failed)
                continue;
            // Done for passed-over records too, or an unparseable one would be fetched at every
            // scan.
            cursor.markSeen(id);
            if (notification)
                surface(*notification);
        }
    }
    scheduleWake(*rows);
    // While the format is unrecognized each scan that gets here probes again, so the status can
    // recover; otherwise only the count is refreshed.
    if (lastStatus.kind == MirrorStatus::Kind::unrecognized || probeOwed)
        probeFormat(rows->size());
    else
        setStatus(MirrorStatus::watching(rows->size()));
}

NotificationMirrorWatcher::NotificationMirrorWatcher(QStringList vipNames, SurfaceHandler onSurface,
    StatusHandler onStatus, FileEvents *fileEvents, NotificationRecords *records, Scheduler &scheduler,
    std::unique_ptr<SerialQueue> queue, QString folder)
    : m_state(std::make_shared<State>())
    , m_scheduler(scheduler)
    , m_queue(std::move(queue))
{
    m_state->vipNames = std::move(vipNames);
    m_state->onSurface = std::move(onSurface);
    m_state->onStatus = std::move(onStatus);
    m_state->fileEvents = fileEvents;
    m_state->records = records;
    m_state->scheduler = &scheduler;
    m_state->queue = m_queue.get();
    m_state->folder = std::move(folder);
    m_state->database = m_state->folder + QStringLiteral("/db");
    m_state->cursor = NotificationMirrorCursor(scheduler.now());
}

// stop() merely queues its teardown. This sync waits for the tasks queued before it, so no watch
// or stream is left to use the bare queue pointer when the queue goes.
NotificationMirrorWatcher::~NotificationMirrorWatcher()
{
    stop();
    m_queue->sync([state = m_state] {
        state->stream.reset();
        state->watches.clear();
        state->pending.reset();
        state->wake.reset();
    });
}

// Works once, and not after stop(). The sync blocks the caller until the first scan is over, which
// is also why the task may write to the local `watching`.
void NotificationMirrorWatcher::start()
{
    if (std::exchange(m_started, true) || m_stopped)
        return;
    bool watching = false;
    m_queue->sync([state = m_state, &watching] {
        state->cursor = NotificationMirrorCursor(state->scheduler->now());
        watching = state->installWatches();
        // Opened before the scan, because listRows() looks at `stream` to tell a mirror living on
        // the stream alone from one without access.
        if (state->records) {
            state->stream = state->records->follow([queue = state->queue, weak = state->weak_from_this()](
                                                       const MirroredNotification &notification) {
                queue->async([weak, notification] {
                    const std::shared_ptr<State> state = weak.lock();
                    if (!state || state->stopped)
                        return;
                    // Counts each notification handled here, including those dropped as repeats or
                    // ignored by the policy.
                    ++state->streamSeen;
                    if (state->lastStatus.kind == MirrorStatus::Kind::following)
                        state->setStatus(MirrorStatus::following(state->streamSeen));
                    state->surfaceFromStream(notification);
                });
            });
        }
        state->scan();
    });
    // Seconds. Without file watches the sweep is what finds new rows, so it runs more often. The
    // choice is made once: watches installed later by a scan do not change it.
    m_sweepInterval = watching ? 300.0 : 60.0;
    armSweep();
    qCInfo(lcMessages, "Brevane notification mirror started (file watch %s)", watching ? "on" : "off");
}

// A one-shot timer that arms its successor. It captures `this`, which relies on stop(), also
// called by the destructor, resetting m_sweep.
void NotificationMirrorWatcher::armSweep()
{
    m_sweep = m_scheduler.scheduleCoarse(m_sweepInterval, [this] {
        m_state->runOnQueue(&State::scan);
        armSweep();
    });
}

// Returns without waiting: `stopped` makes tasks and deliveries still under way return early. The
// resets run on the queue, where those objects are used, and the task owns a share of the state so
// that it outlives them.
void NotificationMirrorWatcher::stop()
{
    if (std::exchange(m_stopped, true))
        return;
    m_state->stopped = true;
    m_sweep.reset();
    m_queue->async([state = m_state] {
        state->stream.reset();
        state->watches.clear();
        state->pending.reset();
        state->wake.reset();
    });
}

// Goes through the queue because surface() reads vipNames there without a lock. Notifications
// queued earlier are still judged by the old names.
void NotificationMirrorWatcher::setVIPNames(const QStringList &names)
{
    m_queue->async([state = m_state, names] { state->vipNames = names; });
}

// An empty task on a serial queue finishes only after those queued before it. A scan whose timer
// has not fired yet is not waited for.
void NotificationMirrorWatcher::waitForScans()
{
    m_queue->sync([] {});
}

} // namespace brevane
