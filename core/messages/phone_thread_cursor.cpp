#include "core/messages/phone_thread_cursor.h"

namespace brevane {

void PhoneThreadCursor::baseline(const QList<PhoneMessage> &messages)
{
    for (const PhoneMessage &message : messages) {
        qint64 &newest = m_newest[message.threadID];
        newest = std::max(newest, message.date);
    }
}

bool PhoneThreadCursor::admit(const PhoneMessage &message, qint64 connectedAtMs)
{
    const auto known = m_newest.constFind(message.threadID);
    if (known != m_newest.constEnd()) {
        if (message.date <= *known)
            return false;
        m_newest.insert(message.threadID, message.date);
        return true;
    }
    m_newest.insert(message.threadID, message.date);
    return message.date >= connectedAtMs - kClockSlackMs;
}

std::optional<qint64> PhoneThreadCursor::newest(qint64 threadID) const
{
    const auto known = m_newest.constFind(threadID);
    if (known == m_newest.constEnd())
        return std::nullopt;
    return *known;
}

QJsonObject PhoneThreadCursor::toJson() const
{
    QJsonObject threads;
    for (auto it = m_newest.constBegin(); it != m_newest.constEnd(); ++it)
        threads.insert(QString::number(it.key()), double(it.value()));
    return QJsonObject {{QStringLiteral("threads"), threads}};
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
        cursor.m_newest.insert(thread, qint64(it.value().toDouble()));
    }
    return cursor;
}

} // namespace brevane
