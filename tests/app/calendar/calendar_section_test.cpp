/*
 * Loads the calendar section's QML over real models and checks both its state object and the text
 * its items show. The first suite puts a fake store and a manual clock under the calendar model;
 * the other two build their stack afresh for each case, one over folders on disk, the other with
 * the clock moved across midnight. Events go from the store through the model's fetches to the
 * section's rows and cells. Fetches finish asynchronously, so the in-flight count is drained
 * before the section loads and again after, since showing days can ask for more.
 */
#include "app/calendar/calendar_model.h"
#include "app/calendar/calendar_section_state.h"
#include "app/cards/settings_model.h"
#include "platform/calendar/vdir_calendar_store.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/fake_calendar_store.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/qml_test_engine.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

class CalendarSectionTest : public ::testing::Test
{
protected:
    void SetUp() override { m_store.setCalendars({{u"work"_s, u"Work"_s, {}, 0xff3366ffu}}); }

    // The day comes from the manual clock and the grid's zone, not from the machine's date, so
    // hour 0 gives exactly the midnight that day cells carry and that dayEvents is keyed by.
    QDateTime todayAt(int dayOffset, int hour) const
    {
        const GridCalendar &grid = m_model.gridCalendar();
        const QDate today = m_scheduler.now().toTimeZone(grid.zone).date();
        return QDateTime(today.addDays(dayOffset), QTime(hour, 0), grid.zone);
    }

    // Puts short events ten minutes apart, the first at 00:01: with count 12 the last (i = 11)
    // starts 11 * 600 + 60 = 6660 seconds after midnight, at 01:51, and ends at 01:56, so none
    // reaches into the next day. Ids are built from the offset and the index, so a second call for
    // the same offset would repeat them.
    void addEvents(int dayOffset, int count)
    {
        QList<StoreEvent> events;
        for (int i = 0; i < count; ++i) {
            const QDateTime start = todayAt(dayOffset, 0).addSecs(i * 600 + 60);
            events.append(StoreEvent {.id = u"e%1-%2"_s.arg(dayOffset).arg(i),
                .calendarId = u"work"_s,
                .title = u"Event %1"_s.arg(i),
                .start = start,
                .end = start.addSecs(300),
                .color = 0xff3366ffu});
        }
        m_events += events;
        m_store.setEvents(m_events);
    }

    // Tests prepare the store and the stored mode first, since this call starts the model. A load
    // error is only recorded here, because a fatal assertion cannot stand in a function that
    // returns a value; callers check the pointer before they use it.
    QQuickItem *load()
    {
        m_model.start();
        settleFetches();
        QQuickItem *section = m_qml.load("import Brevane\nCalendarSection {}\n",
            {{u"calendar"_s, QVariant::fromValue(&m_model)},
                {u"settings"_s, QVariant::fromValue(&m_settings)}});
        EXPECT_TRUE(section) << m_qml.errors().toStdString();
        settleFetches();
        return section;
    }

    CalendarSectionState &state(QQuickItem *section)
    {
        return *section->property("state").value<CalendarSectionState *>();
    }

    // A timeout fails the test but leaves only this helper, as a fatal assertion returns from the
    // function it stands in; the calling test runs on.
    void settleFetches()
    {
        ASSERT_TRUE(waitUntil([this] { return m_model.fetchesInFlightForTesting() == 0; }, 60000));
    }

    // Repeater delegates are visual children only: walk the item tree.
    static QQuickItem *itemNamed(QQuickItem *root, const QString &name)
    {
        if (root->objectName() == name)
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = itemNamed(child, name))
                return found;
        }
        return nullptr;
    }

    // A missing item yields a marker text, so the comparison fails and says why. Visibility is not
    // looked at: a hidden item's text is returned too.
    static QString textOf(QQuickItem *section, const char *name)
    {
        QQuickItem *item = itemNamed(section, QString::fromLatin1(name));
        return item ? item->property("text").toString() : u"<missing>"_s;
    }

    // Members are built in this order and destroyed in reverse: the folder exists before the
    // defaults file inside it is named and outlives the defaults, and the models come after the
    // objects they are built on.
    QTemporaryDir m_dir;
    UserDefaults m_defaults {m_dir.filePath(u"defaults.json"_s)};
    NotificationCenter m_notifications;
    SettingsModel m_settings {m_defaults, m_notifications};
    ManualScheduler m_scheduler;
    FakeCalendarStore m_store;
    CalendarModel m_model {m_store, m_scheduler, m_defaults};
    QList<StoreEvent> m_events;
    QmlTestEngine m_qml;
};

TEST_F(CalendarSectionTest, AccessMessagesUnderThePicker)
{
    m_store.setAccess(CalendarAccess::notDetermined);
    QQuickItem *section = load();
    ASSERT_TRUE(section);
    EXPECT_EQ(textOf(section, "calendarAccessText"), u"Requesting calendar access…"_s);
    EXPECT_TRUE(itemNamed(section, u"calendarMode_week"_s));
    m_store.setAccess(CalendarAccess::denied);
    // The section is not loaded a second time: the one already showing the request has to move on
    // to the refusal.
    m_model.refresh();
    EXPECT_EQ(state(section).body(), u"denied"_s);
    EXPECT_EQ(textOf(section, "calendarAccessText"), u"Calendar access is off. Test hint"_s);
}

TEST_F(CalendarSectionTest, ModesTodayListAndTheDaysAskedFor)
{
    m_settings.setCalendarView(u"agenda"_s);
    addEvents(0, 2);
    QQuickItem *section = load();
    ASSERT_TRUE(section);
    CalendarSectionState &s = state(section);
    // An unknown stored mode shows today, with Today current; tapping Today stores nothing.
    EXPECT_EQ(s.body(), u"today"_s);
    EXPECT_TRUE(s.modes().at(0).toMap().value(u"current"_s).toBool());
    EXPECT_EQ(s.modes().at(1).toMap().value(u"accessibleName"_s), u"Week view"_s);
    EXPECT_EQ(s.todayRows().size(), m_model.events().size());
    EXPECT_TRUE(m_model.dayEvents().isEmpty()) << "today mode asks for no days";
    s.selectMode(u"today"_s);
    EXPECT_EQ(m_settings.calendarView(), u"agenda"_s);

    s.selectMode(u"week"_s);
    // Week mode asks for days that today mode did not, so its rows are read only after that fetch
    // is in.
    settleFetches();
    EXPECT_EQ(m_settings.calendarView(), u"week"_s);
    EXPECT_EQ(s.weekCells().size(), 7);
    EXPECT_EQ(s.dayTitle(), u"Today"_s);
    EXPECT_EQ(m_model.dayEvents().value(todayAt(0, 0)).size(), 2);
    EXPECT_EQ(s.dayRows().size(), 2);
    // The first event starts 60 seconds after midnight, so the row reads 12:01 AM in an English
    // locale; the expected text goes through QLocale too, so the check does not depend on the
    // machine's language.
    EXPECT_EQ(s.dayRows().at(0).toMap().value(u"time"_s), QLocale().toString(QTime(0, 1), u"h:mm AP"_s));
}

TEST_F(CalendarSectionTest, DayListsDotsAndLabels)
{
    addEvents(1, 5);
    addEvents(2, 12);
    m_settings.setCalendarView(u"month"_s);
    QQuickItem *section = load();
    ASSERT_TRUE(section);
    CalendarSectionState &s = state(section);
    // Today is selected at load and has no events; its empty text names the weekday, although its
    // title reads Today.
    EXPECT_EQ(s.dayEmptyText(), u"Nothing on "_s + QLocale().dayName(todayAt(0, 0).date().dayOfWeek()));

    // What a selected day should show. At most four rows are listed and the rest counted, so 5
    // events give 4 rows and "+1 more", and 12 give 4 and "+8 more", while the cell's label still
    // tells the full number. An empty title stands for the written-out date, which the day after
    // tomorrow gets for want of a word of its own.
    struct Row
    {
        int dayOffset;
        const char *title;
        qsizetype rows;
        const char *more;
        const char *labelEnd;
    };
    const Row rows[] = {
        {1, "Tomorrow", 4, "+1 more", ", 5 events"},
        {2, "", 4, "+8 more", ", 12 events"},
        {-1, "Yesterday", 0, "", ", no events"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.dayOffset);
        const QDateTime day = todayAt(row.dayOffset, 0);
        // Only days the grid shows (the month may end tomorrow).
        QVariantMap cell;
        for (const QVariant &value : s.monthCells()) {
            if (value.toMap().value(u"day"_s).toDateTime() == day)
                cell = value.toMap();
        }
        if (cell.isEmpty())
            continue;
        s.selectDay(day);
        const QString title = QString::fromLatin1(row.title);
        EXPECT_EQ(s.dayTitle(), title.isEmpty() ? QLocale().toString(day.date(), u"dddd, MMMM d"_s) : title);
        EXPECT_EQ(s.dayRows().size(), row.rows);
        EXPECT_EQ(s.moreText(), QString::fromLatin1(row.more));
        EXPECT_LE(cell.value(u"dots"_s).toList().size(), 3);
        EXPECT_TRUE(cell.value(u"label"_s).toString().endsWith(QString::fromLatin1(row.labelEnd)));
    }
    EXPECT_EQ(textOf(section, "dayTitle"), s.dayTitle());

    // Back one month: the 1st of that month is selected and today's month is dimmed.
    s.stepMonth(-1);
    settleFetches();
    const QDateTime first = CalendarGrid::shiftMonth(m_scheduler.now(), -1, m_model.gridCalendar());
    EXPECT_EQ(s.selected(), first);
    for (const QVariant &value : s.monthCells()) {
        const QVariantMap cell = value.toMap();
        EXPECT_EQ(cell.value(u"dimmed"_s).toBool(),
            !CalendarGrid::sameMonth(cell.value(u"day"_s).toDateTime(), first, m_model.gridCalendar()));
    }
    EXPECT_EQ(textOf(section, "monthTitle"), s.monthTitle());
    s.stepMonth(1);
    // Coming back to the current month selects today and not its 1st, unlike the step to another
    // month.
    EXPECT_EQ(s.selected(), todayAt(0, 0));
    // Starts as false, so a grid with no cell for today fails the check as well.
    bool todayRinged = false;
    for (const QVariant &value : s.monthCells()) {
        const QVariantMap cell = value.toMap();
        if (cell.value(u"today"_s).toBool())
            todayRinged = cell.value(u"selected"_s).toBool();
    }
    EXPECT_TRUE(todayRinged) << "today is the selected day again";
}

// Calendars kept in folders, as a person without any meets them: a folder
// that does not exist yet is not a refusal but a calendar still to be set up,
// and the strip and grid draw their days; a root that cannot be read is.
TEST(CalendarSectionOverFolders, AMissingFolderSaysWhereCalendarsComeFromAndTheDaysStillDraw)
{
    struct Case
    {
        const char *name;
        const char *mode;
        // Made under the temporary folder before the store: nothing, or a plain file.
        bool rootIsAFile;
        const char *body;
        // Prefix of the hint under the days, and of the access text.
        const char *noCalendars;
        const char *access;
        // The fewest cells the mode may have, 0 where no days are drawn. The value 7 also chooses
        // the week strip over the month grid below.
        int cells;
    };
    const Case cases[] = {
        {"missing, today", "today", false, "today",
            "No calendars yet. Calendars come from a khal or vdirsyncer "
            "folder (",
            "", 0},
        {"missing, week", "week", false, "week", "No calendars yet.", "", 7},
        {"missing, month", "month", false, "month", "No calendars yet.", "", 28},
        {"a file, not a folder", "week", true, "denied", "", "Calendar access is off. Make ", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString root = dir.filePath(u"calendars"_s);
        if (c.rootIsAFile) {
            // An empty file at the root's path: something exists there, but it cannot be listed as
            // a folder, and that must read as a refusal and not as a missing folder.
            QFile file(root);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ManualScheduler scheduler;
        VdirCalendarStore store(root, scheduler);
        UserDefaults defaults(dir.filePath(u"defaults.json"_s));
        NotificationCenter notifications;
        SettingsModel settings(defaults, notifications);
        settings.setCalendarView(QString::fromLatin1(c.mode));
        CalendarModel model(store, scheduler, defaults);
        model.start();
        // This lambda hides brevane::settle, which is why the call further down is written with
        // its namespace.
        auto settle = [&model] {
            return waitUntil([&model] { return model.fetchesInFlightForTesting() == 0; }, 60000);
        };
        ASSERT_TRUE(settle());
        QmlTestEngine qml;
        QQuickItem *section = qml.load("import Brevane\nCalendarSection {}\n",
            {{u"calendar"_s, QVariant::fromValue(&model)}, {u"settings"_s, QVariant::fromValue(&settings)}});
        ASSERT_TRUE(section) << qml.errors().toStdString();
        ASSERT_TRUE(settle());
        auto item = [&](const QString &name) {
            // A std::function, because the lambda calls itself and an auto variable cannot be used
            // in its own initializer. It is captured by reference and lives for one lookup.
            std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *at) -> QQuickItem * {
                if (at->objectName() == name)
                    return at;
                for (QQuickItem *child : at->childItems()) {
                    if (QQuickItem *found = find(child))
                        return found;
                }
                return nullptr;
            };
            return find(section);
        };
        // An absent item and a hidden one both give an empty string, and isVisible() is false
        // under a hidden parent too, so leftover text in a hidden item does not count as shown.
        auto shown = [&](const QString &name) {
            QQuickItem *found = item(name);
            return found && found->isVisible() ? found->property("text").toString() : QString();
        };
        CalendarSectionState &state = *section->property("state").value<CalendarSectionState *>();
        EXPECT_EQ(state.body(), QString::fromLatin1(c.body));
        // Shown with the expected start, or not shown at all.
        auto reads = [&](const QString &name, const char *start) {
            const QString text = shown(name);
            // Every string starts with the empty one, so an empty expectation is tested with
            // isEmpty(); startsWith() alone would pass on an unwanted text.
            return *start ? text.startsWith(QString::fromLatin1(start)) : text.isEmpty();
        };
        EXPECT_TRUE(reads(u"noCalendarsText"_s, c.noCalendars)) << qPrintable(shown(u"noCalendarsText"_s));
        EXPECT_TRUE(reads(u"calendarAccessText"_s, c.access)) << qPrintable(shown(u"calendarAccessText"_s));
        EXPECT_EQ(shown(u"nothingLeftToday"_s), QString()) << "no calendar is not an empty day";
        EXPECT_EQ(shown(u"dayEmpty"_s), QString());
        // The days drawn: the strip's seven, or the grid's four weeks at least.
        QQuickItem *days = item(c.cells == 7 ? u"weekStrip"_s : u"monthGrid"_s);
        ASSERT_TRUE(days);
        EXPECT_EQ(days->isVisible(), c.cells > 0);
        const QVariantList cells = c.cells == 7 ? state.weekCells() : state.monthCells();
        if (c.cells > 0) {
            EXPECT_GE(cells.size(), c.cells);
            EXPECT_TRUE(cells.first().toMap().value(u"label"_s).toString().endsWith(u", no events"_s));
        }
        if (c.rootIsAFile || QString::fromLatin1(c.mode) != u"week"_s)
            continue;

        // The folder made afterwards, as a sync tool makes it: its calendar
        // is read once the burst settles, and the hint goes.
        ASSERT_TRUE(QDir().mkpath(root + u"/personal"_s));
        const QDateTime start = scheduler.now().addSecs(3600);
        QFile event(root + u"/personal/e.ics"_s);
        ASSERT_TRUE(event.open(QIODevice::WriteOnly));
        ASSERT_GT(event.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\n"
                              "UID:later\r\nSUMMARY:Dentist\r\nDTSTART:"
                      + start.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s).toLatin1()
                      + "\r\nDURATION:PT30M\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"),
            0);
        event.close();
        // Each try moves the manual clock past the settling delay again. A single advance might
        // come before the notice of the new folder has arrived, and a delay started by that notice
        // would then never run out.
        ASSERT_TRUE(waitUntil([&] {
            brevane::settle(scheduler, VdirCalendarStore::kSettleSeconds + 0.1);
            return model.fetchesInFlightForTesting() == 0 && !state.dayRows().isEmpty();
        })) << "the new calendar was not taken up";
        EXPECT_EQ(shown(u"noCalendarsText"_s), QString());
        EXPECT_EQ(state.dayRows().first().toMap().value(u"title"_s), u"Dentist"_s);
    }
}

// The day (or, with Sunday-first weeks, the week) turns with no change in the
// store, while the kept panel is away or while it stays on screen: a selection
// that was today, or that the shown week no longer holds, follows to the new
// today; any other stays where the person put it.
TEST(CalendarSectionOverMidnight, SelectedDayFollowsTheNewToday)
{
    const QLocale before;
    // The cases count on weeks that run from Sunday to Saturday. The locale is the default of the
    // whole process, so it is put back at the end for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case
    {
        const char *name;
        const char *mode;
        // Local days since Saturday 2025-01-11 (a Sunday-first week ends on it).
        int startDay;
        // The day selected before the panel goes away, from that start day.
        int selectedOffset;
        // Where the selection is once the panel is back, from the day after the start.
        int expectedOffset;
    };
    // Saturday the 11th, with Thursday the 9th selected: the week from the 12th lacks the 9th, so
    // the selection goes to the new today. Wednesday the 8th, with Friday the 10th selected: the
    // week still holds it, and seen from the 9th its offset falls from 2 to 1. Start day 20 is
    // January 31; the selected 28th stays, 4 days before February 1.
    const Case turns[] = {
        {"week turns, today selected", "week", 0, 0, 0},
        {"week turns, another day of the old week", "week", 0, -2, 0},
        {"day turns, today selected", "week", -3, 0, 0},
        {"day turns, another day of the same week", "week", -3, 2, 1},
        {"month turns, today selected", "month", 20, 0, 0},
        {"month turns, another day", "month", 20, -3, -4},
    };
    // A section held open moves with the day as one reopened after it does.
    std::vector<std::pair<Case, bool>> cases;
    for (const Case &turn : turns) {
        cases.emplace_back(turn, false);
        cases.emplace_back(turn, true);
    }
    for (const auto &[c, heldOpen] : cases) {
        SCOPED_TRACE(std::string(c.name) + (heldOpen ? ", held open over midnight" : ", reopened"));
        const QTimeZone zone = QTimeZone::systemTimeZone();
        const QDate startDate = QDate(2025, 1, 11).addDays(c.startDay);
        // 23:00 local time, so the two hours added later end at 01:00 on the next day.
        ManualScheduler scheduler(QDateTime(startDate, QTime(23, 0), zone).toUTC());
        FakeCalendarStore store;
        store.setCalendars({{u"work"_s, u"Work"_s, {}, 0xff3366ffu}});
        const QDateTime nextDay = QDateTime(startDate.addDays(1), QTime(0, 0), zone);
        // The only event lies on the new day, from 03:00 to 04:00, so it is still to come at
        // 01:00. It shows that the new today is fetched: one dot in its cell, and one row when
        // that day is selected.
        store.setEvents({StoreEvent {.id = u"next"_s,
            .calendarId = u"work"_s,
            .title = u"Early start"_s,
            .start = nextDay.addSecs(3 * 3600),
            .end = nextDay.addSecs(4 * 3600)}});
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(u"defaults.json"_s));
        NotificationCenter notifications;
        SettingsModel settings(defaults, notifications);
        settings.setCalendarView(QString::fromLatin1(c.mode));
        CalendarModel model(store, scheduler, defaults);
        ASSERT_EQ(model.gridCalendar().firstWeekday, Qt::Sunday);
        model.start();
        auto settle = [&model] {
            return waitUntil([&model] { return model.fetchesInFlightForTesting() == 0; }, 60000);
        };
        ASSERT_TRUE(settle());
        QmlTestEngine qml;
        QQuickItem *section = qml.load("import Brevane\nCalendarSection {}\n",
            {{u"calendar"_s, QVariant::fromValue(&model)}, {u"settings"_s, QVariant::fromValue(&settings)}});
        ASSERT_TRUE(section) << qml.errors().toStdString();
        ASSERT_TRUE(settle());
        CalendarSectionState &s = *section->property("state").value<CalendarSectionState *>();
        s.selectDay(QDateTime(startDate.addDays(c.selectedOffset), QTime(0, 0), zone));

        // Two hours away, then the panel comes on screen again; or it stays on screen meanwhile.
        scheduler.advance(2 * 3600);
        ASSERT_TRUE(settle());
        // Held open, the section gets no call here and has to follow the clock by itself;
        // reopened, it is told by this one.
        if (!heldOpen)
            ASSERT_TRUE(QMetaObject::invokeMethod(section, "cameOnScreen"));
        ASSERT_TRUE(settle());

        EXPECT_EQ(s.selected(), nextDay.addDays(c.expectedOffset));
        if (c.expectedOffset == 0) {
            EXPECT_EQ(s.dayTitle(), u"Today"_s);
            EXPECT_EQ(s.dayEmptyText(), QString());
        }
        const QVariantList cells = s.mode() == u"week"_s ? s.weekCells() : s.monthCells();
        int selectedCells = 0;
        for (const QVariant &value : cells) {
            const QVariantMap cell = value.toMap();
            selectedCells += cell.value(u"selected"_s).toBool() ? 1 : 0;
            if (cell.value(u"day"_s).toDateTime() == nextDay) {
                EXPECT_TRUE(cell.value(u"today"_s).toBool());
                EXPECT_EQ(cell.value(u"dots"_s).toList().size(), 1) << "the shown days are asked for again";
            }
        }
        EXPECT_EQ(selectedCells, 1);
        if (c.expectedOffset == 0)
            EXPECT_EQ(s.dayRows().size(), 1);
    }
    QLocale::setDefault(before);
}

} // namespace
} // namespace brevane
