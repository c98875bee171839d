#include "core/calendar/reminder_due.h"
#include "core/calendar/reminder_row.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using ReminderDue::Status;
using ReminderDue::Style;

const GridCalendar kBerlin {QTimeZone("Europe/Berlin"), Qt::Monday};

QDateTime berlin(const char *text)
{
    const QDateTime wall = QDateTime::fromString(QString::fromLatin1(text), u"yyyy-MM-dd HH:mm"_s);
    return QDateTime(wall.date(), wall.time(), kBerlin.zone);
}

// Names the style asked for, so a row shows which form the label took.
QString styleName(const QDateTime &, Style style)
{
    switch (style) {
    case Style::time:
        return u"<time>"_s;
    case Style::weekday:
        return u"<weekday>"_s;
    case Style::date:
        return u"<date>"_s;
    }
    return {};
}

TEST(ReminderDueTest, StatusAndLabelAgainstTheDay)
{
    // Wednesday 09:00 in Berlin; the day after the spring change is in range.
    const QDateTime now = berlin("2025-03-26 09:00");
    struct Row
    {
        const char *name;
        std::optional<QDateTime> due;
        bool hasTime;
        Status status;
        QString label;
    };
    const Row rows[] = {
        {"no due date", std::nullopt, false, Status::undated, u""_s},
        {"timed at midnight today", berlin("2025-03-26 00:00"), true, Status::overdue, u"<time>"_s},
        {"timed earlier today", berlin("2025-03-26 08:59"), true, Status::overdue, u"<time>"_s},
        {"timed right now", now, true, Status::today, u"<time>"_s},
        {"timed later today", berlin("2025-03-26 17:30"), true, Status::today, u"<time>"_s},
        {"untimed today", berlin("2025-03-26 00:00"), false, Status::today, u"Today"_s},
        {"timed yesterday, late", berlin("2025-03-25 23:59"), true, Status::overdue, u"Overdue"_s},
        {"untimed last year", berlin("2024-12-31 00:00"), false, Status::overdue, u"Overdue"_s},
        {"untimed tomorrow", berlin("2025-03-27 00:00"), false, Status::later, u"Tomorrow"_s},
        {"timed tomorrow just after midnight", berlin("2025-03-27 00:01"), true, Status::later,
            u"Tomorrow"_s},
        {"in two days", berlin("2025-03-28 00:00"), false, Status::later, u"<weekday>"_s},
        {"in six days, across the clock change", berlin("2025-04-01 10:00"), true, Status::later,
            u"<weekday>"_s},
        {"in seven days", berlin("2025-04-02 00:00"), false, Status::later, u"<date>"_s},
        {"next year", berlin("2026-03-26 00:00"), false, Status::later, u"<date>"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ReminderDue::status(row.due, row.hasTime, now, kBerlin), row.status);
        int calls = 0;
        const QString label =
            ReminderDue::label(row.due, row.hasTime, now, kBerlin, [&](const QDateTime &due, Style style) {
                ++calls;
                EXPECT_EQ(due, *row.due);
                return styleName(due, style);
            });
        EXPECT_EQ(label, row.label);
        EXPECT_LE(calls, 1);
    }
}

TEST(ReminderDueTest, UntimedTodayStaysTodayLateInTheEvening)
{
    const QDateTime due = berlin("2025-03-26 00:00");
    const QDateTime late = berlin("2025-03-26 23:59");
    EXPECT_EQ(ReminderDue::status(due, false, late, kBerlin), Status::today);
    EXPECT_EQ(ReminderDue::label(due, false, late, kBerlin, styleName), u"Today"_s);
}

struct Item
{
    QString title = {};
    std::optional<QDateTime> due = {};
    bool hasTime = false;
};

QStringList orderedTitles(const QList<Item> &items)
{
    QStringList titles;
    const QList<Item> sorted = ReminderDue::ordered(
        items, [](const Item &item) { return item.due; }, [](const Item &item) { return item.title; },
        kBerlin, [](const Item &item) { return item.hasTime; });
    for (const Item &item : sorted)
        titles << item.title;
    return titles;
}

TEST(ReminderDueTest, OrderByKeyThenCaselessTitleUndatedLast)
{
    struct Row
    {
        const char *name;
        QList<Item> items;
        QStringList expected;
    };
    const QDateTime day = berlin("2025-03-26 00:00");
    const Row rows[] = {
        {"empty", {}, {}},
        {"equal keys by title, case ignored", {{u"cherry"_s, day}, {u"Banana"_s, day}, {u"apple"_s, day}},
            {u"apple"_s, u"Banana"_s, u"cherry"_s}},
        {"undated after dated, undated by title",
            {{u"b undated"_s}, {u"late"_s, berlin("2025-04-30 00:00")}, {u"A undated"_s},
                {u"early"_s, berlin("2024-01-01 00:00")}},
            {u"early"_s, u"late"_s, u"A undated"_s, u"b undated"_s}},
        {"untimed leads the day's timed ones",
            {{u"timed 08:00"_s, berlin("2025-03-26 08:00"), true}, {u"untimed"_s, berlin("2025-03-26 15:00")},
                {u"timed 07:00"_s, berlin("2025-03-26 07:00"), true}},
            {u"untimed"_s, u"timed 07:00"_s, u"timed 08:00"_s}},
        {"untimed and timed at midnight tie on the key",
            {{u"zulu midnight"_s, day, true}, {u"Alpha untimed"_s, day, false},
                {u"beta midnight"_s, day, true}},
            {u"Alpha untimed"_s, u"beta midnight"_s, u"zulu midnight"_s}},
        {"earlier day before later, timed or not",
            {{u"tomorrow"_s, berlin("2025-03-27 00:00")},
                {u"yesterday 23:00"_s, berlin("2025-03-25 23:00"), true}},
            {u"yesterday 23:00"_s, u"tomorrow"_s}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(orderedTitles(row.items), row.expected);
    }
}

TEST(ReminderRowTest, TitlesUndatedTasksAndOrder)
{
    const QList<StoreReminder> tasks {
        {.id = u"undated"_s, .title = u"Undated"_s},
        {.id = u"empty"_s, .title = u""_s, .due = berlin("2025-03-26 00:00")},
        {.id = u"blank"_s, .title = u"  "_s, .due = berlin("2025-03-25 00:00")},
        {.id = u"timed"_s, .title = u"Call"_s, .due = berlin("2025-03-26 10:00"), .hasTime = true},
    };
    auto ids = [](const QList<ReminderRow> &rows) {
        QStringList out;
        for (const ReminderRow &row : rows)
            out << row.id + u"="_s + row.title;
        return out;
    };
    EXPECT_EQ(ids(ReminderRow::rows(tasks, false, kBerlin)),
        (QStringList {u"blank=  "_s, u"empty=(No title)"_s, u"timed=Call"_s}));
    EXPECT_EQ(ids(ReminderRow::rows(tasks, true, kBerlin)),
        (QStringList {u"blank=  "_s, u"empty=(No title)"_s, u"timed=Call"_s, u"undated=Undated"_s}));
}

} // namespace
} // namespace brevane
