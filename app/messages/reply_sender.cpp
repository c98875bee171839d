/*
 * Each reply lives as an entry in m_pending, found again by its serial, until the phone shows the
 * sent copy, the link refuses it, or a timer runs out. send picks the phone and either hands the
 * text to the link at once or first asks for the conversation, after which handOver passes it on.
 * The link's answer comes back through taken, which starts the wait for confirmation, and
 * sentOnPhone ends that wait. These callbacks can come in different orders, so each looks the
 * entry up first and does nothing when it is gone.
 */
#include "app/messages/reply_sender.h"

#include "app/messages/phone_text_watcher.h"
#include "core/base/log_escape.h"
#include "core/cards/vip_matcher.h"
#include "core/messages/phone_thread_target.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/scheduler.h"
#include "platform/logging/logging.h"
#include "platform/phone/phone_link.h"

namespace brevane {
namespace {

// A phone's clock and ours may disagree; a sent copy dated this much before
// the reply still counts as its echo.
constexpr qint64 kClockSlackMs = 10 * 60 * 1000;

} // namespace

ReplySender::ReplySender(PhoneTextWatcher *phone, Scheduler &scheduler)
    : m_phone(phone)
    , m_scheduler(scheduler)
{
    // `this` is also the owner key, which the destructor uses to take the observer out again. The
    // lambda holds a bare pointer, so the observer must not outlast this object.
    if (m_phone)
        m_phone->addSentObserver(this,
            [this](const QString &deviceID, const PhoneMessage &message) { sentOnPhone(deviceID, message); });
}

ReplySender::~ReplySender()
{
    if (m_phone)
        m_phone->removeSentObserver(this);
}

void ReplySender::fail(const Failure &onFailure, const QString &message) const
{
    // The callback is queued, not called here, so send never re-enters its caller. The lambda
    // holds its own copies, which lets callers drop the pending entry first. An empty callback is
    // skipped.
    if (onFailure)
        MainQueue::async([onFailure, message] { onFailure(message); });
}

std::optional<QString> ReplySender::unavailableReason() const
{
    if (!m_phone)
        return QString::fromUtf8(kNoPhone);
    for (const PhoneDevice &device : m_phone->link().devices()) {
        if (device.texts)
            return std::nullopt;
    }
    return QString::fromUtf8(kNoPhone);
}

void ReplySender::send(const QString &handle, const QString &text,
    const std::optional<QString> &groupChatGUID, std::optional<qint64>, Failure onFailure)
{
    // A target that does not parse as a phone thread leaves this empty, and the reply then goes to
    // the handle as a new conversation, unless the group check below stops it.
    const std::optional<PhoneThreadTarget::Thread> thread =
        groupChatGUID ? PhoneThreadTarget::parse(*groupChatGUID) : std::nullopt;
    const QString logWord = thread && thread->group ? QStringLiteral("group") : QStringLiteral("1:1");
    qCInfo(lcCards, "Brevane reply: target=%s thread=%s cardCarried=%s", qUtf8Printable(logWord),
        thread ? "known" : "none", groupChatGUID ? "guid" : "none");

    // Stays empty when no suitable phone takes texts. With phones A (no texts), B and C, a reply
    // without a thread picks B, one whose thread is on C picks C, and one whose thread is on A
    // fails instead of going out from another phone.
    QString deviceID;
    if (m_phone) {
        for (const PhoneDevice &device : m_phone->link().devices()) {
            if (!device.texts)
                continue;
            // A conversation lives on its own phone; a new one goes from the first phone.
            if (thread ? device.id == thread->deviceID : deviceID.isEmpty())
                deviceID = device.id;
        }
    }
    if (deviceID.isEmpty()) {
        qCInfo(lcCards, "Brevane reply: no phone connected");
        fail(onFailure, QString::fromUtf8(kNoPhone));
        return;
    }
    if (!thread && groupChatGUID && groupChatGUID->contains(QLatin1String(";+;"))) {
        // A group of a copied Messages database: a new conversation with the
        // sender alone would put the reply in the wrong place.
        qCInfo(lcCards, "Brevane reply: the group conversation is not one of the phone's");
        fail(onFailure,
            QStringLiteral("This group conversation isn't on the phone connected through KDE Connect."));
        return;
    }

    // Shared, so that a callback that has removed the entry from m_pending can still read its
    // onFailure.
    auto waiting = std::make_shared<Pending>();
    waiting->serial = ++m_serial;
    waiting->deviceID = deviceID;
    waiting->threadID = thread ? std::optional<qint64>(thread->threadID) : std::nullopt;
    waiting->group = thread && thread->group;
    waiting->handle = handle;
    waiting->text = text;
    waiting->logWord = logWord;
    // Taken before the link sees the text, so the phone's copy can be compared with a time no
    // later than the hand-over.
    waiting->sentAt = m_scheduler.now();
    waiting->onFailure = std::move(onFailure);
    // The entry must be in the list before any link call below, or an answer given during that
    // call would not find it.
    m_pending.append(waiting);

    const quint64 serial = waiting->serial;
    // With no conversation to load, the reply counts as handed over already and has no timer until
    // the link accepts it.
    if (!waiting->threadID) {
        waiting->handedOver = true;
        m_phone->link().sendWithoutConversation(deviceID, handle, text, taken(serial));
        return;
    }
    // Set before the load is requested: handOver clears this slot, and the confirmation timer
    // later uses it too, so setting it afterwards could overwrite the newer timer if the load
    // answered at once.
    waiting->deadline = m_scheduler.schedule(kLoadSeconds, [this, serial] { handOver(serial, false); });
    m_phone->link().loadConversation(
        deviceID, *waiting->threadID, [this, alive = std::weak_ptr(m_alive), serial](bool held) {
            if (alive.lock())
                handOver(serial, held);
        });
}

std::shared_ptr<ReplySender::Pending> ReplySender::pendingReply(quint64 serial) const
{
    // Null means the reply has already ended, by confirmation, refusal or timeout.
    const auto it = std::find_if(m_pending.cbegin(), m_pending.cend(),
        [serial](const std::shared_ptr<Pending> &p) { return p->serial == serial; });
    return it == m_pending.cend() ? nullptr : *it;
}

void ReplySender::handOver(quint64 serial, bool held)
{
    const std::shared_ptr<Pending> waiting = pendingReply(serial);
    // The load answer and the load timer both lead here, and the first one wins. Without the flag,
    // a conversation that arrives after the 20 seconds would send the same text a second time.
    if (!waiting || std::exchange(waiting->handedOver, true))
        return;
    waiting->deadline.reset();
    if (held) {
        m_phone->link().replyToConversation(
            waiting->deviceID, *waiting->threadID, waiting->text, taken(serial));
        return;
    }
    if (!waiting->group) {
        // The same person, in the conversation the phone keeps with that address.
        qCInfo(lcCards, "Brevane reply: the phone did not give the conversation; sending to its address");
        // The phone may file the text under another thread id, so sentOnPhone must then compare
        // addresses instead of threadID.
        waiting->byAddress = true;
        m_phone->link().sendWithoutConversation(
            waiting->deviceID, waiting->handle, waiting->text, taken(serial));
        return;
    }
    // To its sender alone the reply would leave the group: it stays with the person.
    m_pending.removeOne(waiting);
    qCInfo(lcCards, "Brevane reply: the phone did not give the group conversation");
    fail(waiting->onFailure, QString::fromUtf8(kNoConversation));
}

std::function<void(const std::optional<PhoneSendError> &)> ReplySender::taken(quint64 serial)
{
    // The link can answer after this object is gone, so the weak pointer is tested before any
    // member is touched.
    return [this, alive = std::weak_ptr(m_alive), serial](const std::optional<PhoneSendError> &error) {
        if (!alive.lock())
            return;
        const std::shared_ptr<Pending> waiting = pendingReply(serial);
        if (!waiting)
            return; // already confirmed by the phone
        if (error) {
            m_pending.removeOne(waiting);
            const bool noPhone = error->kind == PhoneSendError::Kind::noPhone;
            qCInfo(lcCards, "Brevane reply: KDE Connect did not take it: %s",
                qUtf8Printable(
                    noPhone ? QStringLiteral("no phone") : LogEscape::bounded(error->detail, 200)));
            fail(waiting->onFailure,
                noPhone ? QString::fromUtf8(kNoPhone)
                        : QStringLiteral("KDE Connect refused the reply: ") + error->detail);
            return;
        }
        // The 60 seconds run from the link's acceptance, not from send, so time spent loading the
        // conversation does not shorten them. A copy that shows up after this timer has removed
        // the entry matches nothing.
        waiting->deadline = m_scheduler.schedule(kConfirmSeconds, [this, serial] {
            const std::shared_ptr<Pending> unconfirmed = pendingReply(serial);
            if (!unconfirmed)
                return;
            m_pending.removeOne(unconfirmed);
            qCInfo(lcCards, "Brevane reply: the phone did not confirm it within %g s", kConfirmSeconds);
            fail(unconfirmed->onFailure, QString::fromUtf8(kNotConfirmed));
        });
    };
}

void ReplySender::sentOnPhone(const QString &deviceID, const PhoneMessage &message)
{
    // The oldest reply is tried first and one sent text confirms one reply, so two pending replies
    // that both say "ok" need two copies from the phone.
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        const Pending &pending = **it;
        // Outer whitespace is ignored on both sides. With the slack of 600,000 ms, a reply sent at
        // 12:00:00 accepts a copy dated 11:50:00 but not one dated 11:49:59, so an older text with
        // the same words does not confirm it.
        if (pending.deviceID != deviceID || message.body.trimmed() != pending.text.trimmed()
            || message.date < pending.sentAt.toMSecsSinceEpoch() - kClockSlackMs)
            continue;
        const bool sameConversation = pending.threadID && !pending.byAddress
            ? message.threadID == *pending.threadID
            : std::any_of(message.addresses.cbegin(), message.addresses.cend(),
                [&](const QString &address) { return VIPMatcher::matches(address, pending.handle); });
        if (!sameConversation)
            continue;
        // Logged before the erase, because `pending` refers to the entry that the erase may
        // destroy.
        qCInfo(lcCards, "Brevane reply: sent (%s)", qUtf8Printable(pending.logWord));
        m_pending.erase(it);
        return;
    }
}

} // namespace brevane
