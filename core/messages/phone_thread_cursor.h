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
// that the baseline missed gives nothing either.
//
// The dates are the phone's, and a phone's clock may be wrong (or lie): a
// thread's cursor never moves past our "now" plus the margin, so one text dated
// a year ahead cannot take the thread's later texts for history. The date of
// such a text is remembered beside the cursor, so that its own replays are
// still known. Only the most recent kMaxThreads threads are kept, so that a
// phone with a flood of conversations cannot grow the memory (or its file)
// without bound; a forgotten thread's replays are old and stay history by the
// connection rule. Kept across restarts as JSON.
class PhoneThreadCursor
{
public:
    // How far before the connection a text of an unknown thread may be dated
    // and still count as new, and how far past our clock a cursor may move:
    // the phone's clock and ours may disagree a little.
    static constexpr qint64 kClockSlackMs = 60 * 1000;
    // Far more conversations than a person keeps up with.
    static constexpr qsizetype kMaxThreads = 2000;

    // What the phone held when the link came up (the newest text of each
    // thread): remembered, never new. `nowMs` is our clock, in ms since the
    // Unix epoch.
    void baseline(const QList<PhoneMessage> &messages, qint64 nowMs);

    // Whether `message` is new, and remembers it either way. `connectedAtMs` is
    // when the phone link connected, `nowMs` our clock, both in ms since the
    // Unix epoch.
    [[nodiscard]] bool admit(const PhoneMessage &message, qint64 connectedAtMs, qint64 nowMs);

    // A thread's cursor: the newest date remembered, bounded by the clock at the
    // time; none for an unknown thread.
    [[nodiscard]] std::optional<qint64> newest(qint64 threadID) const;
    [[nodiscard]] qsizetype threadCount() const { return m_threads.size(); }

    // {"threads": {"<thread id>": <cursor in ms>, ...}, "ahead": {"<thread id>":
    // <date of a text dated past its cursor>, ...}}.
    [[nodiscard]] QJsonObject toJson() const;
    // A foreign object gives an empty cursor; entries that are not numbers are
    // left out, and a file holding more threads than kept keeps the most recent.
    [[nodiscard]] static PhoneThreadCursor fromJson(const QJsonObject &json);

    bool operator==(const PhoneThreadCursor &) const = default;

private:
    struct Thread
    {
        qint64 cursor = 0;
        // A text's date past the cursor (the clock bounded it): its replays are not new.
        std::optional<qint64> ahead;
        bool operator==(const Thread &) const = default;
    };

    void remember(qint64 threadID, qint64 date, qint64 nowMs);
    // Down to kMaxThreads, the threads with the oldest cursors going first; only once the
    // memory is a quarter over, so that a stream of new threads prunes now and then, not at
    // every text.
    void prune(qsizetype allowed);

    QHash<qint64, Thread> m_threads;
};

} // namespace brevane
