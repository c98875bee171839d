#pragma once

#include "core/messages/phone_message.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QtGlobal>

#include <optional>

namespace brevane {

// Which texts of a phone's conversations are new. A phone link replays what
// the phone holds whenever it connects (and the phone link's own daemon when it
// starts), so "new" cannot mean "just reported": each thread remembers the
// newest date it has seen, and only a later text of that thread is new. A
// thread never seen before is new only when its text is not older than the
// connection (less a margin for clocks that disagree), so a replay of history
// that the baseline missed gives nothing either. Kept across restarts as JSON.
class PhoneThreadCursor
{
public:
    // How far before the connection a text of an unknown thread may be dated
    // and still count as new: the phone's clock and ours may disagree a little.
    static constexpr qint64 kClockSlackMs = 60 * 1000;

    // What the phone held when the link came up (the newest text of each
    // thread): remembered, never new.
    void baseline(const QList<PhoneMessage> &messages);

    // Whether `message` is new, and remembers it either way. `connectedAtMs` is
    // when the phone link connected, in ms since the Unix epoch.
    [[nodiscard]] bool admit(const PhoneMessage &message, qint64 connectedAtMs);

    // The newest date remembered for a thread; none for an unknown thread.
    [[nodiscard]] std::optional<qint64> newest(qint64 threadID) const;

    // {"threads": {"<thread id>": <newest date in ms>, ...}}.
    [[nodiscard]] QJsonObject toJson() const;
    // A foreign object gives an empty cursor; entries that are not numbers are left out.
    [[nodiscard]] static PhoneThreadCursor fromJson(const QJsonObject &json);

    bool operator==(const PhoneThreadCursor &) const = default;

private:
    QHash<qint64, qint64> m_newest;
};

} // namespace brevane
