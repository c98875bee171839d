/*
 * Tests three separate rules: which calendar ids stay visible, which copy of a duplicated event is
 * kept, and which meeting link is taken from an event's texts. For duplicates, key reduces title,
 * start, end and the all-day flag to a comparable value, and keep then works on a list of such
 * keys, each with a flag for having a link. Most cases are table rows, traced by name so that a
 * failure tells which one it was.
 */
#include "core/calendar/calendar_dedup.h"
#include "core/calendar/calendar_selection.h"
#include "core/calendar/meeting_link.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

TEST(CalendarSelectionTest, KeepsUnhiddenInOrder)
{
    // The repeated id shows that the list is filtered, not made unique: both copies stay, or both
    // go when the id is hidden. A hidden id that is not in the list has no effect, and letter case
    // counts.
    const QStringList all {u"b"_s, u"a"_s, u"c"_s, u"a"_s};
    EXPECT_EQ(CalendarSelection::visible(all, {}), all);
    EXPECT_EQ(CalendarSelection::visible(all, {u"a"_s, u"gone"_s}), (QStringList {u"b"_s, u"c"_s}));
    EXPECT_EQ(CalendarSelection::visible(all, {u"B"_s}), all);
    EXPECT_TRUE(CalendarSelection::visible(all, {u"a"_s, u"b"_s, u"c"_s}).isEmpty());
}

TEST(CalendarDedupTest, KeyFoldsTitleAndCutsToTheMinute)
{
    const QDateTime ten = utc("2025-01-06T10:00:00Z");
    const QDateTime eleven = utc("2025-01-06T11:00:00Z");
    // The reference the rows are compared with, from 10:00:00 to 11:00:00 and not all-day.
    const CalendarDedup::Key plain = CalendarDedup::key(u"team sync"_s, ten, eleven, false);
    struct Row
    {
        const char *name;
        CalendarDedup::Key key;
        bool same;
    };
    // Start and end are cut to the minute: 10:00:59 still equals 10:00:00, while 10:01:00 does
    // not. A difference in any one part of the key is enough to keep two events apart.
    const Row rows[] = {
        {"spaces around and between", CalendarDedup::key(u"  Team   Sync  "_s, ten, eleven, false), true},
        {"tab and newline", CalendarDedup::key(u"team\tsync"_s, ten, eleven, false), true},
        {"line separator", CalendarDedup::key(u"team\u2028sync"_s, ten, eleven, false), true},
        {"accent and capitals", CalendarDedup::key(u"TEAM SYNC"_s, ten.addSecs(59), eleven, false), true},
        {"next minute", CalendarDedup::key(u"team sync"_s, ten.addSecs(60), eleven, false), false},
        {"all-day", CalendarDedup::key(u"team sync"_s, ten, eleven, true), false},
        {"other end", CalendarDedup::key(u"team sync"_s, ten, eleven.addSecs(60), false), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.key == plain, row.same);
    }
    // Accents are folded along with case, so é and E compare equal.
    EXPECT_EQ(CalendarDedup::key(u"Réunion"_s, ten, eleven, false).title,
        CalendarDedup::key(u"REUNION"_s, ten, eleven, false).title);
    // A title of nothing but white space folds to an empty one.
    EXPECT_EQ(CalendarDedup::key(u" \t "_s, ten, eleven, false).title, QString());
    // The minute a time falls in, never the next one, also before 2001.
    EXPECT_EQ(CalendarDedup::key({}, utc("2025-01-06T10:00:05Z"), eleven, false),
        CalendarDedup::key({}, utc("2025-01-06T10:00:40Z"), eleven, false));
    // One second apart but in different minutes; rounding to the nearest minute would make these
    // two equal.
    EXPECT_NE(CalendarDedup::key({}, utc("2025-01-06T09:59:59Z"), eleven, false).start,
        CalendarDedup::key({}, utc("2025-01-06T10:00:00Z"), eleven, false).start);
    // Minutes count from the start of 2001. This time is 30 seconds earlier, or -0.5 minutes,
    // which must go down to -1; cutting towards zero would give 0, the same as the minute after
    // it.
    EXPECT_EQ(CalendarDedup::key({}, utc("2000-12-31T23:59:30Z"), eleven, false).start, -1);
}

TEST(CalendarDedupTest, KeepsOneCopyPreferringTheLinkedOne)
{
    const QDateTime ten = utc("2025-01-06T10:00:00Z");
    const CalendarDedup::Key a = CalendarDedup::key(u"A"_s, ten, ten.addSecs(3600), false);
    const CalendarDedup::Key b = CalendarDedup::key(u"B"_s, ten, ten.addSecs(3600), false);
    struct Row
    {
        const char *name;
        QList<CalendarDedup::Item> items;
        // Positions in items, not the items themselves, in the order they are to be shown.
        QList<qint64> kept;
    };
    // The first linked copy wins, or the first copy when none has a link. It moves into the place
    // of the first copy: in the last row, item 2 replaces item 0 and so comes before item 1.
    const Row rows[] = {
        {"empty", {}, {}},
        {"no duplicates", {{a, false}, {b, false}}, {0, 1}},
        {"no yes yes", {{a, false}, {a, true}, {a, true}}, {1}},
        {"yes no", {{a, true}, {a, false}}, {0}},
        {"no no yes", {{a, false}, {a, false}, {a, true}}, {2}},
        {"linked copy takes the first copy's place", {{a, false}, {b, false}, {a, true}}, {2, 1}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CalendarDedup::keep(row.items), row.kept);
    }
}

TEST(MeetingLinkTest, FindsTheFirstAcceptedLink)
{
    using O = std::optional<QString>;
    struct Row
    {
        const char *name;
        O url, location, notes;
        O found;
    };
    // The fields are searched in the order url, location, notes, and within one text an unaccepted
    // link is passed over for a later one. A host matches whole or after a dot, so acme.zoom.us
    // counts and notzoom.us does not. Brackets and the full stop around a link are left out, but
    // the link's own capitals stay.
    const Row rows[] = {
        {"nothing", O {}, O {u""_s}, O {}, O {}},
        {"url wins", O {u"https://zoom.us/j/1"_s}, O {u"https://meet.google.com/abc"_s}, O {},
            O {u"https://zoom.us/j/1"_s}},
        {"location before notes", O {}, O {u"Room https://whereby.com/r"_s}, O {u"https://zoom.us/j/2"_s},
            O {u"https://whereby.com/r"_s}},
        {"plain http skipped", O {}, O {}, O {u"http://zoom.us/j/1 then https://zoom.us/j/2"_s},
            O {u"https://zoom.us/j/2"_s}},
        {"unrelated host skipped", O {}, O {}, O {u"https://example.com/x https://meet.jit.si/room"_s},
            O {u"https://meet.jit.si/room"_s}},
        {"running text", O {}, O {}, O {u"(join at https://zoom.us/j/9)."_s}, O {u"https://zoom.us/j/9"_s}},
        {"angle brackets", O {}, O {}, O {u"<https://teams.microsoft.com/l/m>"_s},
            O {u"https://teams.microsoft.com/l/m"_s}},
        {"capital scheme kept", O {}, O {}, O {u"HTTPS://Zoom.US/j/1"_s}, O {u"HTTPS://Zoom.US/j/1"_s}},
        {"subdomain", O {}, O {}, O {u"https://acme.zoom.us/j/1"_s}, O {u"https://acme.zoom.us/j/1"_s}},
        {"letter before host", O {}, O {}, O {u"https://notzoom.us/j/1"_s}, O {}},
        {"general domain", O {}, O {}, O {u"https://google.com/meet"_s}, O {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // No link is expected as an unset optional, which differs from an empty string.
        EXPECT_EQ(MeetingLink::detect(row.url, row.location, row.notes), row.found);
    }
}

} // namespace
} // namespace brevane
