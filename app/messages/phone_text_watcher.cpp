/*
 * Turns what a phone link relays into card callbacks for codes, urgent texts and VIPs. A
 * conversation text is tallied, passed by its device's cursor and classified before it can card; a
 * notification goes through a repeat check and the mirror rules instead. Both paths ask
 * m_crossPath last or nearly last, so that one message arriving twice gives one card. The cursors
 * are the only state saved: changes are gathered for a moment, then written on the serial queue,
 * and the constructor reads them back.
 */
#include "app/messages/phone_text_watcher.h"

#include "core/base/log_escape.h"
#include "core/base/newest_kept.h"
#include "core/cards/message_router.h"
#include "core/messages/phone_thread_target.h"
#include "platform/dispatch/scheduler.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/files/atomic_file.h"
#include "platform/logging/logging.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace brevane {
namespace {

// How long a text that came by one path (conversation or notification) keeps
// its copy by the other path from being carded: the phone relays both within
// seconds, a minute or two when it was asleep.
constexpr double kCrossPathWindow = 120.0;
// Folds a history burst into one write of the thread file.
constexpr double kSaveDelay = 2.0;
constexpr qsizetype kNotificationMemory = 512;
// Enough texts per conversation, and conversations, to rank people; more would only grow the memory.
constexpr qsizetype kTallyPerThread = 1000;
constexpr qsizetype kTallyThreads = 2000;
// Renaming this key makes existing files read as empty, which loses the cursor of every device.
const QString kDevicesKey = QStringLiteral("devices");
// One allowance shared by all lines guarded by mayLog(), whichever kind of match they report.
constexpr int kLoggedPerMinute = 20;

} // namespace

PhoneTextWatcher::PhoneTextWatcher(PhoneLink &link, Scheduler &scheduler, std::unique_ptr<SerialQueue> queue,
    QString threadsFile, Callbacks callbacks)
    : m_link(link)
    , m_scheduler(scheduler)
    , m_queue(std::move(queue))
    , m_threadsFile(std::move(threadsFile))
    , m_callbacks(std::move(callbacks))
    , m_crossPath(kCrossPathWindow)
{
    // A small file read once at start; a missing or damaged one is an empty memory.
    QFile file(m_threadsFile);
    if (file.open(QIODevice::ReadOnly)) {
        // Needs no error branch: bad JSON gives a null document, whose object, value and nested
        // object all come out empty, so the loop below runs zero times.
        const QJsonObject devices =
            QJsonDocument::fromJson(file.readAll()).object().value(kDevicesKey).toObject();
        for (auto it = devices.constBegin(); it != devices.constEnd(); ++it)
            m_cursors.insert(it.key(), PhoneThreadCursor::fromJson(it.value().toObject()));
    }
}

// The order matters: handlers go first so that the link cannot call into a dying object, then the
// waiting save is made, then the queue is drained.
PhoneTextWatcher::~PhoneTextWatcher()
{
    m_link.setHandlers({});
    // The timer would come too late for this object, so a save still waiting is made now;
    // otherwise the cursor changes since the last write would be lost.
    if (m_pendingSave && m_pendingSave->isPending()) {
        m_pendingSave.reset();
        save();
    }
    // On a serial queue this empty job runs after the write queued above, so returning from it
    // means the write has finished.
    m_queue->sync([] {});
}

void PhoneTextWatcher::start()
{
    // The lambdas hold a bare this, which is why the destructor replaces them with empty handlers.
    m_link.setHandlers(PhoneLink::Handlers {
        .changed =
            [this] {
                if (m_callbacks.onLinkChanged)
                    m_callbacks.onLinkChanged();
            },
        .connected = [this](const QString &deviceID,
                         const QList<PhoneMessage> &held) { connected(deviceID, held); },
        .message = [this](const QString &deviceID, const PhoneMessage &text) { message(deviceID, text); },
        .notification = [this](const PhoneNotification &posted) { notification(posted); },
        .notificationRemoved = [this](const QString &deviceID,
                                   const QString &id) { notificationRemoved(deviceID, id); },
    });
    // Comes after the handlers are set, so that events raised while starting already have a
    // receiver.
    m_link.start();
}

// Keeps the contacts in two forms: the entries serve the matching, the full list gives received()
// the photo of a matched name. Both must change together, or a match could find no contact.
void PhoneTextWatcher::setContacts(const QList<VIPContact> &contacts)
{
    m_contacts = contacts;
    m_vipEntries.clear();
    for (const VIPContact &contact : contacts)
        m_vipEntries.append(VIPEntry {contact.name, contact.phone, contact.isSelf});
}

void PhoneTextWatcher::setMirrorNames(const QStringList &names, bool mirrorOn)
{
    m_mirrorNames = names;
    m_mirrorOn = mirrorOn;
}

// The owner pointer is only compared, never followed. Adding one owner twice keeps both observers,
// and removal drops both.
void PhoneTextWatcher::addSentObserver(const void *owner, SentObserver observer)
{
    m_sentObservers.append({owner, std::move(observer)});
}

void PhoneTextWatcher::removeSentObserver(const void *owner)
{
    m_sentObservers.removeIf([owner](const auto &entry) { return entry.first == owner; });
}

// A device not met before gets an empty cursor here, so callers need no check of their own.
PhoneThreadCursor &PhoneTextWatcher::cursorFor(const QString &deviceID)
{
    return m_cursors[deviceID];
}

// The held texts become the baseline and are tallied, but never reach received(): they help rank
// people without raising cards. A reconnect moves the device's connection time forward.
void PhoneTextWatcher::connected(const QString &deviceID, const QList<PhoneMessage> &held)
{
    const QDateTime now = m_scheduler.now();
    m_connectedAt.insert(deviceID, now);
    cursorFor(deviceID).baseline(held, now.toMSecsSinceEpoch());
    for (const PhoneMessage &text : held)
        tally(deviceID, text);
    qCInfo(lcMessages, "Brevane phone texts: %s connected; %lld conversation(s) taken as history",
        qUtf8Printable(LogEscape::bounded(deviceID)), static_cast<long long>(held.size()));
    scheduleSave();
}

void PhoneTextWatcher::message(const QString &deviceID, const PhoneMessage &text)
{
    // A text may come from a device with no connection noted; its arrival then stands in for that
    // time. The check keeps later texts from moving it.
    if (!m_connectedAt.contains(deviceID))
        m_connectedAt.insert(deviceID, m_scheduler.now());
    // Done before any filter, so sent texts and those the cursor turns away still count in
    // correspondents().
    tally(deviceID, text);
    if (!text.isReceived()) {
        // Never carded, and not history-checked: a reply's sent copy may carry
        // the date of its queued copy. Observers look at the date themselves.
        if (text.isSent()) {
            // Iterates over a copy because an observer may add or remove observers while it runs.
            // One removed during the loop is still called for this text.
            const auto observers = m_sentObservers;
            for (const auto &[owner, observer] : observers)
                observer(deviceID, text);
        }
        return;
    }
    // The cursor weighs the text against the connection time and the present; a text it refuses
    // causes neither a save nor a card.
    if (!cursorFor(deviceID).admit(
            text, m_connectedAt.value(deviceID).toMSecsSinceEpoch(), m_scheduler.now().toMSecsSinceEpoch()))
        return;
    scheduleSave();
    received(deviceID, text);
}

// One capable device is enough; with no devices the answer is false.
bool PhoneTextWatcher::carriesNotifications() const
{
    const QList<PhoneDevice> devices = m_link.devices();
    return std::any_of(
        devices.cbegin(), devices.cend(), [](const PhoneDevice &device) { return device.notifications; });
}

// Ends in at most one callback. A text without sender or body stops here although its cursor has
// already admitted it, so it is not looked at again by this path.
void PhoneTextWatcher::received(const QString &deviceID, const PhoneMessage &text)
{
    const QString handle = text.sender();
    if (handle.isEmpty() || text.body.isEmpty())
        return;
    const QDateTime now = m_scheduler.now();
    // A text carded here keeps its notification's copy from carding again (and is not carded when
    // that copy was): the same words from the same sender, or the same code from anyone.
    const auto alreadyCarded = [&](const QStringList &senders) {
        if (!m_crossPath.isEcho(CrossPathEchoes::Path::conversation, text.body, senders, now))
            return false;
        if (mayLog())
            qCInfo(lcMessages, "Brevane phone texts: thread %lld already carded from its notification",
                static_cast<long long>(text.threadID));
        return true;
    };
    const MessageClassification classification =
        MessageRouter::classify(text.body, handle, false, m_vipEntries);
    switch (classification.kind()) {
    case MessageClassification::Kind::otp:
        // No senders are given, since a code has to match by itself; notification() passes an
        // empty list for codes too, so both sides ask the same question.
        if (alreadyCarded({}))
            return;
        if (mayLog())
            qCInfo(lcMessages, "Brevane OTP match phone thread=%lld", static_cast<long long>(text.threadID));
        if (m_callbacks.onOTP)
            m_callbacks.onOTP(*classification.code(), handle);
        return;
    case MessageClassification::Kind::urgent:
        if (alreadyCarded({handle}))
            return;
        if (mayLog())
            qCInfo(
                lcMessages, "Brevane urgent match phone thread=%lld", static_cast<long long>(text.threadID));
        if (m_callbacks.onUrgent)
            m_callbacks.onUrgent(handle, text.body);
        return;
    case MessageClassification::Kind::ignored:
        return;
    case MessageClassification::Kind::vip: {
        const QString name = *classification.name();
        // The notification's title may show the contact's name or the bare number, so both are
        // offered for the comparison.
        if (alreadyCarded({handle, name}))
            return;
        // The classification gives only the name, while the echo check needs isSelf, so the entry
        // is looked up again. No entry counts as not self.
        const std::optional<VIPEntry> entry = MessageRouter::matchedVIP(handle, m_vipEntries);
        if (m_selfEchoes.isEcho(name, text.body, entry && entry->isSelf, now)) {
            if (mayLog())
                qCInfo(lcMessages, "Brevane VIP self-echo dropped phone thread=%lld",
                    static_cast<long long>(text.threadID));
            return;
        }
        std::optional<QString> imagePath;
        // The first contact with the name wins; without one the card goes out with no image path.
        for (const VIPContact &contact : std::as_const(m_contacts)) {
            if (contact.name == name) {
                imagePath = contact.photoPath();
                break;
            }
        }
        if (mayLog())
            qCInfo(lcMessages, "Brevane VIP match phone thread=%lld group=%s",
                static_cast<long long>(text.threadID), text.isGroup() ? "true" : "false");
        const QString target = PhoneThreadTarget::make(
            {.deviceID = deviceID, .threadID = text.threadID, .group = text.isGroup()});
        if (m_callbacks.onNew)
            m_callbacks.onNew(name, text.body, handle, imagePath, target);
        return;
    }
    }
}

// Counts one-to-one threads only, as a group has no single person to credit. Threads are keyed by
// device and number together, so equal numbers on two phones stay apart.
void PhoneTextWatcher::tally(const QString &deviceID, const PhoneMessage &text)
{
    if (text.isGroup() || text.addresses.isEmpty() || !(text.isReceived() || text.isSent()))
        return;
    Tally &thread = m_tallies[{deviceID, text.threadID}];
    thread.address = text.addresses.first();
    // Takes the maximum because history can arrive out of date order; pruning goes by this value.
    thread.newest = std::max(thread.newest, text.date);
    if (thread.dates.size() < kTallyPerThread)
        thread.dates.insert(text.date);
    // Pruned a quarter over the bound, so that the cut is made once per many new threads.
    if (m_tallies.size() <= kTallyThreads + kTallyThreads / 4)
        return;
    // Reached at 2501 threads, since 2000 + 2000 / 4 = 2500 still returns above. Cutting to 2000
    // leaves room for 500 new threads before the next cut.
    NewestKept::keepNewest(m_tallies, kTallyThreads, [](const Tally &tally) { return tally.newest; });
}

QList<VIPSuggestion> PhoneTextWatcher::correspondents(int days, const QDateTime &now) const
{
    // Widened before multiplying: 30 days are 2,592,000,000 ms, beyond the 2,147,483,647 an int
    // holds. A text dated exactly at this moment is not counted.
    const qint64 since = now.toMSecsSinceEpoch() - qint64(days) * 86'400'000;
    QList<VIPSuggestion> people;
    for (const Tally &thread : m_tallies) {
        const auto count = std::count_if(
            thread.dates.cbegin(), thread.dates.cend(), [since](qint64 date) { return date > since; });
        if (count > 0)
            people.append({thread.address, int(count)});
    }
    // Ties are broken by handle so that the result does not hang on the order of the tallies: b
    // with 5, c with 9 and a with 5 come out as c, a, b.
    std::stable_sort(people.begin(), people.end(), [](const VIPSuggestion &a, const VIPSuggestion &b) {
        return a.messageCount != b.messageCount ? a.messageCount > b.messageCount : a.handle < b.handle;
    });
    return people;
}

void PhoneTextWatcher::notification(const PhoneNotification &posted)
{
    // What the phone sends while catching up on a connection is history.
    if (posted.silent)
        return;
    // The device comes first so that equal ids on two phones do not collide, and so that
    // notificationRemoved() can drop a whole device by prefix.
    const QString key = posted.deviceID + QLatin1Char('/') + posted.id;
    const size_t content = qHashMulti(0, posted.appName, posted.title, posted.text);
    if (const auto seen = m_notificationContent.constFind(key);
        seen != m_notificationContent.cend() && *seen == content)
        return;
    // Ids are reused by the phone's apps; the memory only has to outlast a burst of updates.
    if (m_notificationContent.size() >= kNotificationMemory)
        m_notificationContent.clear();
    // Only the latest content is kept per id: posting A, A, B, A lets the first, third and fourth
    // through.
    m_notificationContent.insert(key, content);
    // Counted before the mirror switch is looked at, so the count and its callback work with
    // mirroring off. The number also serves as the record ID below.
    ++m_notificationsSeen;
    if (m_callbacks.onNotificationSeen)
        m_callbacks.onNotificationSeen();
    if (!m_mirrorOn)
        return;
    const QDateTime now = m_scheduler.now();
    const MirroredNotification mirrored {
        .recordID = m_notificationsSeen,
        .appID = posted.appName.isEmpty() ? QStringLiteral("phone") : posted.appName,
        .title = posted.title,
        .subtitle = std::nullopt,
        .body = posted.text,
        .delivered = now,
    };
    if (mirrored.title.isEmpty() && mirrored.body.isEmpty())
        return;
    const NotificationMirrorPolicy::Decision decision =
        NotificationMirrorPolicy::decide(mirrored, m_mirrorNames);
    if (decision.kind == NotificationMirrorPolicy::Decision::Kind::ignore)
        return;
    // Who the notification is from, as the conversation's copy would name them: a code is its own.
    const QStringList senders = decision.kind == NotificationMirrorPolicy::Decision::Kind::otp
        ? QStringList {}
        : QStringList {posted.title, decision.value};
    // Asked only once the rules have chosen to surface the notification, so ignored ones never
    // enter the comparison with conversation texts.
    if (m_crossPath.isEcho(CrossPathEchoes::Path::notification, posted.text, senders, now)) {
        if (mayLog())
            qCInfo(lcMessages, "Brevane phone notification of %s already carded from its text",
                qUtf8Printable(LogEscape::bounded(posted.appName)));
        return;
    }
    if (m_callbacks.onMirrored)
        m_callbacks.onMirrored(mirrored, decision);
}

// Forgetting the content lets the same words, posted again later, count as new. An empty id stands
// for everything from the device.
void PhoneTextWatcher::notificationRemoved(const QString &deviceID, const QString &id)
{
    if (!id.isEmpty()) {
        m_notificationContent.remove(deviceID + QLatin1Char('/') + id);
        return;
    }
    // The slash keeps device "p1" from also clearing the entries of "p10".
    const QString prefix = deviceID + QLatin1Char('/');
    m_notificationContent.removeIf([&prefix](const auto &entry) { return entry.key().startsWith(prefix); });
}

// Each call uses up allowance, so call it once per line and directly before logging. With 50
// matches in a minute, 20 are logged, the 21st writes the flood notice, and the first call after
// the minute reports 30.
bool PhoneTextWatcher::mayLog()
{
    // A phone's flood of matching texts must not fill the log: the first lines of each minute are
    // written, the rest counted and the count told when the next minute's first line is.
    const QDateTime now = m_scheduler.now();
    // A minute runs from its first line, not by the clock's minutes. A clock set back also opens a
    // new one; otherwise logging could stay shut until the time caught up.
    if (!m_logMinute.isValid() || now < m_logMinute || m_logMinute.msecsTo(now) >= 60'000) {
        if (m_unlogged > 0)
            qCInfo(lcMessages, "Brevane phone texts: %lld more text(s) in a flood were not logged",
                static_cast<long long>(m_unlogged));
        m_logMinute = now;
        m_logged = 0;
        m_unlogged = 0;
    }
    if (m_logged < kLoggedPerMinute) {
        ++m_logged;
        return true;
    }
    if (m_unlogged++ == 0)
        qCInfo(lcMessages, "Brevane phone texts: a flood; this minute's other texts are counted, not logged");
    return false;
}

// Later changes do not push the timer back, so a steady stream of texts cannot put off the write.
// save() reads the cursors when it runs and so includes them all.
void PhoneTextWatcher::scheduleSave()
{
    if (m_pendingSave && m_pendingSave->isPending())
        return;
    m_pendingSave = m_scheduler.schedule(kSaveDelay, [this] { save(); });
}

void PhoneTextWatcher::save()
{
    QJsonObject devices;
    for (auto it = m_cursors.constBegin(); it != m_cursors.constEnd(); ++it)
        devices.insert(it.key(), it.value().toJson());
    const QByteArray bytes =
        QJsonDocument(QJsonObject {{kDevicesKey, devices}}).toJson(QJsonDocument::Compact);
    // The job owns copies of the path and bytes and touches no member, so the cursors may change
    // while it writes. A failed write is only logged; the next save writes all cursors again.
    m_queue->async([path = m_threadsFile, bytes] {
        if (const std::optional<AtomicFile::WriteError> error = AtomicFile::write(path, bytes))
            qCWarning(lcMessages, "Brevane phone texts: could not save %s: %s", qUtf8Printable(path),
                qUtf8Printable(error->description()));
    });
}

// Covers writes already queued, not a save whose timer is still running.
void PhoneTextWatcher::waitForWritesForTesting()
{
    m_queue->sync([] {});
}

} // namespace brevane
