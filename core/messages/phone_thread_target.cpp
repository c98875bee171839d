/*
 * Writes a phone conversation as one string and reads it back. The prefix carries the group flag,
 * and parse undoes what make joined, giving nothing when a piece does not fit.
 */
#include "core/messages/phone_thread_target.h"

namespace brevane::PhoneThreadTarget {
namespace {

const QString kOneToOne = QStringLiteral("sms;-;");
const QString kGroup = QStringLiteral("sms;+;");

} // namespace

QString make(const Thread &thread)
{
    return (thread.group ? kGroup : kOneToOne) + thread.deviceID + QLatin1Char('/')
        + QString::number(thread.threadID);
}

std::optional<Thread> parse(const QString &target)
{
    const bool group = target.startsWith(kGroup);
    if (!group && !target.startsWith(kOneToOne))
        return std::nullopt;
    // Both prefixes are six characters long, so one size strips either.
    const QString rest = target.mid(kOneToOne.size());
    // The thread number holds no slash, so the last one is the separator even when the device ID
    // contains slashes.
    const qsizetype slash = rest.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return std::nullopt;
    bool ok = false;
    const qint64 threadID = rest.mid(slash + 1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return Thread {.deviceID = rest.left(slash), .threadID = threadID, .group = group};
}

} // namespace brevane::PhoneThreadTarget
