/*
 * Tests how calendar entries become meetings and when those are announced. CalendarEvents converts
 * a StoreEvent to a CalEvent, merges copies, and picks today's list and the candidates for a
 * signal. MeetingSignals decides from such events which are due or soon, and MeetingCard words the
 * card. The signals keep no state of their own: the caller passes in the set of fired keys and has
 * to store the one returned for the next tick.
 */
#include "core/calendar/calendar_events.h"
#include "core/calendar/meeting_card.h"
#include "core/calendar/meeting_signals.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QDateTime kTen = QDateTime(QDate(2025, 1, 6), QTime(10, 0), Qt::UTC);

// The id doubles as the title, and the meeting lasts 30 minutes. Without the link, starting does
// not report the meeting at all.
CalEvent meetingAt(const QString &id, const QDateTime &start, bool linked = true)
{
    CalEvent event {.id = id, .title = id, .start = start, .end = start.addSecs(1800)};
    if (linked)
        event.joinURL = u"https://zoom.us/j/1"_s;
    return event;
}

// The title also becomes the id, so copies with the same title need their own id set afterwards.
StoreEvent storeEvent(const QString &title, const QDateTime &start, const QDateTime &end)
{
    return StoreEvent {.id = title, .calendarId = u"c"_s, .title = title, .start = start, .end = end};
}

TEST(MeetingSignalsTest, StartingFiresOncePerMeetingAndStart)
{
    QList<CalEvent> candidates {meetingAt(u"m"_s, kTen)};
    QSet<QString> fired;
    struct Tick
    {
        int secondsBefore;
        bool fires;
    };
    // Ticks at 09:57:30, 09:58:30 and 09:59:30.
    for (const Tick tick : {Tick {150, false}, Tick {90, true}, Tick {30, false}}) {
        SCOPED_TRACE(tick.secondsBefore);
        const MeetingSignals::Starting result =
            MeetingSignals::starting(candidates, fired, kTen.addSecs(-tick.secondsBefore));
        EXPECT_EQ(result.due.size(), tick.fires ? 1 : 0);
        // Carries the memory over to the next tick; without it the tick at 30 s would fire again.
        fired = result.fired;
    }
    // Moved to 10:30: a new key, signalled again; the old key is forgotten.
    candidates = {meetingAt(u"m"_s, kTen.addSecs(1800))};
    MeetingSignals::Starting moved = MeetingSignals::starting(candidates, fired, kTen.addSecs(1800 - 120));
    EXPECT_EQ(moved.due.size(), 1);
    // The start is part of the key, which is why a moved meeting counts as new. Comparing the
    // whole set shows that it does not grow with keys no longer in use.
    EXPECT_EQ(moved.fired, QSet<QString> {MeetingSignals::key(candidates.first())});
    // The window's ends are included; just beyond them nothing fires.
    for (const int until : {120, -60}) {
        EXPECT_EQ(
            MeetingSignals::starting(candidates, {}, candidates.first().start.addSecs(-until)).due.size(), 1);
    }
    EXPECT_TRUE(MeetingSignals::starting(candidates, {}, candidates.first().start.addSecs(61)).due.isEmpty());
    // One millisecond outside the window: the comparison may not be made in whole seconds.
    EXPECT_TRUE(
        MeetingSignals::starting(candidates, {}, candidates.first().start.addMSecs(-120'001)).due.isEmpty());
    // Without a link or all-day: never.
    CalEvent allDay = meetingAt(u"a"_s, kTen);
    allDay.isAllDay = true;
    EXPECT_TRUE(MeetingSignals::starting({allDay, meetingAt(u"n"_s, kTen, false)}, {}, kTen).due.isEmpty());
    // Same start: both, in list order.
    const auto both = MeetingSignals::starting({meetingAt(u"x"_s, kTen), meetingAt(u"y"_s, kTen)}, {}, kTen);
    ASSERT_EQ(both.due.size(), 2);
    EXPECT_EQ(both.due.at(0).id, u"x"_s);
    // The key joins id and start in whole seconds. Here -1.5 s becomes -1, so it is cut towards
    // zero.
    EXPECT_EQ(
        MeetingSignals::key(meetingAt(u"k"_s, QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC))), u"k|-1"_s);
}

TEST(MeetingSignalsTest, SoonAndItsEdges)
{
    // The later meeting is listed first, so soon has to go by start time and not by position.
    const QList<CalEvent> two {meetingAt(u"late"_s, kTen.addSecs(300)), meetingAt(u"first"_s, kTen)};
    struct Row
    {
        QDateTime now;
        const char *soon;
        QDateTime edge;
    };
    // A meeting is soon from 600 s before its start to 60 s after, both included. Each edge lies
    // half a second past such a limit, so that a check made then falls on the new side: -600 gives
    // -599.5 and 60 gives 60.5. The later meeting starts at 300 s, so its last edge is 360.5. An
    // empty id or an invalid time stands for no result.
    const Row rows[] = {
        {kTen.addSecs(-601), "", kTen.addMSecs(-599'500)},
        {kTen.addSecs(-600), "first", kTen.addMSecs(-599'500)},
        {kTen.addSecs(60), "first", kTen.addMSecs(60'500)},
        {kTen.addMSecs(60'500), "late", kTen.addMSecs(360'500)},
        {kTen.addSecs(400), "", QDateTime()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.now.toString(Qt::ISODateWithMs).toStdString());
        const std::optional<CalEvent> soon = MeetingSignals::soon(two, row.now);
        EXPECT_EQ(soon ? soon->id : QString(), QString::fromLatin1(row.soon));
        const std::optional<QDateTime> edge = MeetingSignals::nextSoonEdge(two, row.now);
        EXPECT_EQ(edge.value_or(QDateTime()), row.edge);
    }
    const QList<CalEvent> same {meetingAt(u"x"_s, kTen), meetingAt(u"y"_s, kTen)};
    // With equal starts the first in the list wins.
    EXPECT_EQ(MeetingSignals::soon(same, kTen)->id, u"x"_s);
}

TEST(CalendarEventsTest, ConversionLinksAndDuplicates)
{
    const QStringList me {u"Me@Example.org"_s};
    StoreEvent linked = storeEvent(u"Sync"_s, kTen, kTen.addSecs(3600));
    linked.location = u"https://meet.google.com/abc-defg-hij"_s;
    struct Row
    {
        const char *name;
        QList<StoreAttendee> attendees;
        bool keepsLink;
    };
    // The link is dropped when the user's own entry is pending or declined, and kept when it is
    // tentative or absent. Addresses are compared without regard to case, and a second entry for
    // the same address changes nothing.
    const Row rows[] = {
        {"no attendees", {}, true},
        {"someone else declined", {{u"other@example.org"_s, Participation::declined}}, true},
        {"tentative", {{u"me@example.org"_s, Participation::tentative}}, true},
        {"pending", {{u"ME@example.org"_s, Participation::pending}}, false},
        {"declined, first match counts",
            {{u"me@example.org"_s, Participation::declined}, {u"me@example.org"_s, Participation::accepted}},
            false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        StoreEvent event = linked;
        event.attendees = row.attendees;
        EXPECT_EQ(CalendarEvents::convert(event, me).joinURL.has_value(), row.keepsLink);
    }
    // The placeholder replaces an empty title only; one made of spaces is passed on unchanged.
    EXPECT_EQ(CalendarEvents::convert(storeEvent({}, kTen, kTen), me).title, u"(No title)"_s);
    EXPECT_EQ(CalendarEvents::convert(storeEvent(u"  "_s, kTen, kTen), me).title, u"  "_s);

    // The same meeting in two calendars, only the later copy linked: one, the
    // linked copy, in the first copy's place; untitled copies collapse too.
    StoreEvent plain = storeEvent(u"sync"_s, kTen.addSecs(20), kTen.addSecs(3600));
    plain.id = u"plain"_s;
    StoreEvent untitled = storeEvent({}, kTen.addSecs(-600), kTen);
    StoreEvent untitledCopy = untitled;
    untitledCopy.id = u"copy"_s;
    // The result is in order of start: the untitled pair, at 09:50, comes before the meeting at
    // 10:00 although it was passed in second.
    const QList<CalEvent> kept = CalendarEvents::convertAndDedup({linked, untitled, plain, untitledCopy}, me);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept.at(0).title, u"(No title)"_s);
    EXPECT_EQ(kept.at(1).id, u"Sync"_s);
    EXPECT_TRUE(kept.at(1).joinURL);
}

TEST(CalendarEventsTest, TodayListAndDays)
{
    const GridCalendar berlin {QTimeZone("Europe/Berlin"), Qt::Monday};
    const QDateTime now(QDate(2025, 3, 29), QTime(10, 0), berlin.zone);
    auto at = [&](int h, int m = 0) { return QDateTime(QDate(2025, 3, 29), QTime(h, m), berlin.zone); };
    // Replaces the half hour set by meetingAt with the given end, and leaves out the link unless
    // asked, the reverse of that helper's default.
    auto timed = [&](const QString &id, int h, int endH, bool link = false) {
        CalEvent e = meetingAt(id, at(h), link);
        e.end = at(endH);
        return e;
    };
    CalEvent allDayA {.id = u"A"_s,
        .start = now.date().startOfDay(berlin.zone),
        .end = now.date().addDays(1).startOfDay(berlin.zone),
        .isAllDay = true};
    CalEvent allDayB = allDayA;
    allDayB.id = u"B"_s;
    // Began yesterday, ends tonight.
    allDayB.start = allDayB.start.addDays(-1);

    struct Row
    {
        const char *name;
        QList<CalEvent> events;
        QStringList list;
        QStringList candidates;
    };
    // The list holds three at most: timed events first, then all-day ones if there is room.
    // Candidates are the timed events with a link and are not cut to the list, so 4 is a candidate
    // without being shown. An event that ends exactly now is gone, while one already running
    // stays.
    const Row rows[] = {
        {"four timed, one all-day",
            {timed(u"1"_s, 9, 17), allDayA, timed(u"2"_s, 11, 12, true), timed(u"3"_s, 12, 13),
                timed(u"4"_s, 14, 15, true)},
            {u"1"_s, u"2"_s, u"3"_s}, {u"2"_s, u"4"_s}},
        {"two timed, two all-day", {allDayB, timed(u"1"_s, 11, 12), allDayA, timed(u"2"_s, 13, 14)},
            {u"1"_s, u"2"_s, u"B"_s}, {}},
        {"ended at ten leaves", {timed(u"gone"_s, 9, 10, true), timed(u"1"_s, 23, 23)}, {u"1"_s}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The time is 10:00, the moment at which the event in the last row ends.
        const CalendarEvents::Today today = CalendarEvents::today(row.events, now);
        QStringList list, candidates;
        for (const CalEvent &e : today.list)
            list << e.id;
        for (const CalEvent &e : today.candidates)
            candidates << e.id;
        EXPECT_EQ(list, row.list);
        EXPECT_EQ(candidates, row.candidates);
    }

    // The last whole second of the day, not the start of the next one.
    EXPECT_EQ(CalendarEvents::endOfToday(now, berlin), at(23, 59).addSecs(59));
    // From 23:30 to 00:30 the next day, into the 23-hour day of the clock change.
    CalEvent late = timed(u"late"_s, 23, 23);
    late.start = at(23, 30);
    late.end = QDateTime(QDate(2025, 3, 30), QTime(0, 30), berlin.zone);
    const QDateTime day1 = now.date().startOfDay(berlin.zone);
    const QDateTime day2 = now.date().addDays(1).startOfDay(berlin.zone);
    const QDateTime day3 = now.date().addDays(2).startOfDay(berlin.zone);
    // Keys are day starts, and an event appears under each day it touches. On the first day the
    // timed event comes before the all-day one, though it was passed in after it.
    const auto map = CalendarEvents::byDay({allDayA, late}, day1, day3, berlin);
    ASSERT_EQ(map.size(), 2);
    EXPECT_EQ(map.value(day1).size(), 2);
    EXPECT_EQ(map.value(day1).first().id, u"late"_s);
    // Only the late event reaches into this day; the all-day one ends at the moment it begins.
    EXPECT_EQ(map.value(day2).size(), 1);
    // Days without events get no entry, so the map is empty and not filled with empty lists.
    EXPECT_TRUE(CalendarEvents::byDay({allDayA}, day2, day3, berlin).isEmpty());
}

TEST(MeetingCardTest, MinutesLeftAndButton)
{
    struct Row
    {
        int secondsLeft;
        const char *link;
        const char *message;
        const char *button;
    };
    // Minutes are cut down: 90 s gives 1 min, and anything under a minute, or already past the
    // start, reads as starting now. The button names the link's host with its subdomain, or uses a
    // general label when the link has no host.
    const Row rows[] = {
        {90, "https://acme.zoom.us/j/1", "Starts in 1 min. Join from the notch.", "Join on acme.zoom.us"},
        {30, "https://zoom.us/j/1", "Starting now. Join from the notch.", "Join on zoom.us"},
        {-20, "https:/nohost", "Starting now. Join from the notch.", "Join meeting"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.link);
        const CalEvent event = meetingAt(u"Standup"_s, kTen);
        // The link is passed separately, and the card opens that one, not the joinURL that
        // meetingAt put in the event.
        const ActivityItem card =
            MeetingCard::make(event, QString::fromLatin1(row.link), kTen.addSecs(-row.secondsLeft));
        EXPECT_EQ(card.title, u"Standup"_s);
        EXPECT_EQ(card.message, QString::fromLatin1(row.message));
        EXPECT_EQ(card.openLabel, QString::fromLatin1(row.button));
        EXPECT_EQ(card.openURL, QString::fromLatin1(row.link));
        EXPECT_TRUE(card.persistent);
        EXPECT_EQ(card.symbol, u"video.fill"_s);
        EXPECT_EQ(card.sound, CardSound::meeting);
        EXPECT_EQ(card.holdPolicy, HoldPolicy::never);
    }
}

} // namespace
} // namespace brevane
