/*
 * Tells new texts from replayed ones by keeping, for each thread, the newest date seen. admit
 * judges a text against its thread's cursor and then records it through remember; baseline records
 * texts without judging them. A date too far ahead of the clock is held beside the cursor as
 * ahead, so it can't hide later texts. toJson and fromJson carry both values between runs.
 */
#include "core/messages/phone_thread_cursor.h"

#include "core/base/newest_kept.h"

#include <algorithm>

namespace brevane {

void PhoneThreadCursor::remember(qint64 threadID, qint64 date, qint64 nowMs)
{
    // If the clock plus its slack stands at 1000, a text dated 5000 sets a new thread's cursor to
    // 1000 and ahead to 5000. A later text dated 1200 is then still new.
    const qint64 bounded = std::min(date, nowMs + kClockSlackMs);
    auto thread = m_threads.find(threadID);
    const bool added = thread == m_threads.end();
    // A replay of the text dated ahead of the clock moves nothing: the cursor stays where the
    // clock stood when the text came, so the thread's next texts are news.
    if (!added && thread->ahead == date)
        return;
    if (added)
        thread = m_threads.insert(threadID, Thread {bounded, {}});
    else
        thread->cursor = std::max(thread->cursor, bounded);
    // Only a date that was cut down can still exceed the cursor here. Once the cursor reaches
    // ahead, the plain comparison covers that text and the mark is dropped.
    if (date > thread->cursor)
        thread->ahead = std::max(thread->ahead.value_or(date), date);
    else if (thread->ahead && *thread->ahead <= thread->cursor)
        thread->ahead.reset();
    // The extra quarter spares a prune at each new thread: with a limit of 100, it would wait for
    // the 126th. It comes last because it may remove the entry thread points to.
    if (added)
        prune(kMaxThreads + kMaxThreads / 4);
}

void PhoneThreadCursor::prune(qsizetype allowed)
{
    if (m_threads.size() <= allowed)
        return;
    NewestKept::keepNewest(m_threads, kMaxThreads, [](const Thread &thread) { return thread.cursor; });
}

void PhoneThreadCursor::baseline(const QList<PhoneMessage> &messages, qint64 nowMs)
{
    for (const PhoneMessage &message : messages)
        remember(message.threadID, message.date, nowMs);
}

bool PhoneThreadCursor::admit(const PhoneMessage &message, qint64 connectedAtMs, qint64 nowMs)
{
    const auto known = m_threads.constFind(message.threadID);
    // An empty ahead differs from any date, so it blocks nothing. A thread not yet known has no
    // cursor, and the time of connection stands in for it.
    const bool isNew = known != m_threads.constEnd()
        ? message.date > known->cursor && message.date != known->ahead
        : message.date >= connectedAtMs - kClockSlackMs;
    // Must follow the judgement: it moves the cursor to this text's date, which would make the
    // text look old.
    remember(message.threadID, message.date, nowMs);
    return isNew;
}

std::optional<qint64> PhoneThreadCursor::newest(qint64 threadID) const
{
    const auto known = m_threads.constFind(threadID);
    if (known == m_threads.constEnd())
        return std::nullopt;
    return known->cursor;
}

QJsonObject PhoneThreadCursor::toJson() const
{
    QJsonObject threads;
    QJsonObject ahead;
    for (auto it = m_threads.constBegin(); it != m_threads.constEnd(); ++it) {
        // JSON numbers are doubles, exact for whole numbers up to 2^53, which leaves ample room
        // for dates in milliseconds.
        threads.insert(QString::number(it.key()), double(it->cursor));
        if (it->ahead)
            ahead.insert(QString::number(it.key()), double(*it->ahead));
    }
    QJsonObject json {{QStringLiteral("threads"), threads}};
    if (!ahead.isEmpty())
        json.insert(QStringLiteral("ahead"), ahead);
    return json;
}

PhoneThreadCursor PhoneThreadCursor::fromJson(const QJsonObject &json)
{
    PhoneThreadCursor cursor;
    const QJsonObject threads = json.value(QStringLiteral("threads")).toObject();
    for (auto it = threads.constBegin(); it != threads.constEnd(); ++it) {
        bool ok = false;
        const qint64 thread = it.key().toLongLong(&ok);
        if (!ok || !it.value().isDouble())
            continue;
        cursor.m_threads.insert(thread, Thread {qint64(it.value().toDouble()), {}});
    }
    const QJsonObject ahead = json.value(QStringLiteral("ahead")).toObject();
    for (auto it = ahead.constBegin(); it != ahead.constEnd(); ++it) {
        bool ok = false;
        const auto thread = cursor.m_threads.find(it.key().toLongLong(&ok));
        // Without ok, an unreadable key would read as 0 and could reach thread 0. A mark at or
        // below its cursor is left out, as remember would drop it too.
        if (ok && thread != cursor.m_threads.end() && it.value().isDouble()
            && qint64(it.value().toDouble()) > thread->cursor)
            thread->ahead = qint64(it.value().toDouble());
    }
    // Stored data may hold more threads than the limit, so no extra quarter is allowed here.
    cursor.prune(kMaxThreads);
    return cursor;
}

} // namespace brevane
