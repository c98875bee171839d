/*
 * Turns the calendar model and the settings into the strings, maps and colours that the calendar
 * section draws. The values on display are worked out again at each read, from the model, the
 * stored mode, and the selected day and shown month kept here. Changes in either input arrive
 * through connections made in one place and end in a single changed signal, after which the view
 * reads everything anew. Event days travel the other way: once the section has appeared, a new
 * mode, month or date makes it ask the model for the visible days, and their events come back
 * through the model's own signal.
 */
#include "app/calendar/calendar_section_state.h"

#include "app/calendar/calendar_model.h"
#include "app/cards/settings_model.h"
#include "core/calendar/calendar_grid.h"

#include <QLocale>
#include <QVariantMap>

namespace brevane {

namespace {

// Both the order of the picker's buttons and the list of values that selectMode() accepts.
const QStringList kModes {QStringLiteral("today"), QStringLiteral("week"), QStringLiteral("month")};

QString modeTitle(const QString &mode)
{
    if (mode == QLatin1String("week"))
        return QStringLiteral("Week");
    if (mode == QLatin1String("month"))
        return QStringLiteral("Month");
    return QStringLiteral("Today");
}

// The system's gray, for events of a calendar without a colour.
QColor dotColour(const CalEvent &event)
{
    // The stored value carries its own alpha, which fromRgba() keeps and fromRgb() would drop.
    return event.color ? QColor::fromRgba(*event.color) : QColor::fromRgbF(0.557f, 0.557f, 0.576f);
}

// The long day ("Monday, January 6"), in the locale's month and day names.
QString longDay(const QDate &date)
{
    return QLocale().toString(date, QStringLiteral("dddd, MMMM d"));
}

// Start times are converted to the grid's zone, so that a row agrees with the day it is listed
// under.
QVariantMap row(const CalEvent &event, const GridCalendar &grid)
{
    return QVariantMap {
        {QStringLiteral("dot"), dotColour(event)},
        {QStringLiteral("time"),
            event.isAllDay
                ? QStringLiteral("all-day")
                : QLocale().toString(event.start.toTimeZone(grid.zone).time(), QStringLiteral("h:mm AP"))},
        {QStringLiteral("title"), event.title},
    };
}

} // namespace

CalendarSectionState::CalendarSectionState(QObject *parent)
    : QObject(parent)
{ }

CalendarSectionState::~CalendarSectionState() = default;

void CalendarSectionState::setCalendar(CalendarModel *calendar)
{
    if (m_calendar == calendar)
        return;
    m_calendar = calendar;
    // m_calendar has to be assigned by now, because today() and now() read it. Taking the calendar
    // away leaves the old selection and month in place.
    if (m_calendar) {
        select(today());
        m_month = now();
    }
    connectInputs();
    Q_EMIT inputsChanged();
    Q_EMIT changed();
}

void CalendarSectionState::setSettings(SettingsModel *settings)
{
    if (m_settings == settings)
        return;
    m_settings = settings;
    connectInputs();
    Q_EMIT inputsChanged();
    Q_EMIT changed();
}

void CalendarSectionState::connectInputs()
{
    // Both setters end up here, so the old connections go first; otherwise setting the settings
    // would connect the calendar's signals a second time and each change would be announced twice.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    if (m_calendar) {
        for (auto signal : {&CalendarModel::eventsChanged, &CalendarModel::accessChanged,
                 &CalendarModel::dayEventsChanged, &CalendarModel::sourcesChanged})
            m_connections << connect(m_calendar, signal, this, &CalendarSectionState::changed);
        // An open section moves with the day as a reopened one does: its selection, its month and
        // the days it asks for.
        m_connections << connect(m_calendar, &CalendarModel::dayChanged, this, [this] {
            // Before the first appear() nothing is fetched or moved; appear() does both itself.
            // followToday() runs first because it may change m_month, which decides the days
            // requested.
            if (m_appeared) {
                followToday();
                requestVisibleDays();
            }
            Q_EMIT changed();
        });
    }
    if (m_settings) {
        m_connections << connect(m_settings, &SettingsModel::calendarViewChanged, this, [this] {
            Q_EMIT changed();
            requestVisibleDays();
        });
    }
}

QDateTime CalendarSectionState::now() const
{
    // The model's clock is used whenever there is one, so "today" here and in the model cannot
    // differ.
    return m_calendar ? m_calendar->now() : QDateTime::currentDateTimeUtc();
}

QDateTime CalendarSectionState::today() const
{
    return m_calendar ? CalendarGrid::startOfDay(now(), m_calendar->gridCalendar()) : QDateTime();
}

// Every change of the selection goes through here, to keep m_selectedToday in step. The flag must
// be taken at the moment of choice: after midnight, yesterday's date no longer tells whether it
// was picked as today. An invalid day never counts as today.
void CalendarSectionState::select(const QDateTime &day)
{
    m_selected = day;
    m_selectedToday = day.isValid() && day == today();
}

void CalendarSectionState::appear()
{
    m_appeared = true;
    followToday();
    requestVisibleDays();
}

void CalendarSectionState::followToday()
{
    if (!m_calendar || !m_selected.isValid())
        return;
    const GridCalendar &grid = m_calendar->gridCalendar();
    const QDateTime todayStart = today();
    // A Monday selected on that Monday moves on once Tuesday begins. A Wednesday picked on Monday
    // was not today when chosen, so this stays false for it.
    const bool dayTurned = m_selectedToday && m_selected != todayStart;
    const bool outOfWeek =
        mode() == QLatin1String("week") && !CalendarGrid::week(now(), grid).contains(m_selected);
    if (!dayTurned && !outOfWeek)
        return;
    // A month grid that showed the old selection shows the new today's month.
    if (CalendarGrid::sameMonth(m_month, m_selected, grid))
        m_month = now();
    // Comes after the month comparison, which still needs the old selection.
    select(todayStart);
    Q_EMIT changed();
}

// Mode "today" requests nothing, since its rows come from the model's events() rather than from
// the days on display.
void CalendarSectionState::requestVisibleDays()
{
    if (!m_calendar || !m_appeared)
        return;
    const GridCalendar &grid = m_calendar->gridCalendar();
    const QString current = mode();
    if (current == QLatin1String("week"))
        m_calendar->showDays(CalendarGrid::week(now(), grid));
    else if (current == QLatin1String("month"))
        m_calendar->showDays(CalendarGrid::month(m_month, grid));
}

void CalendarSectionState::selectMode(const QString &mode)
{
    // Choosing the current mode again does nothing, so it does not reset the selected day or month
    // either.
    if (!m_settings || !m_calendar || mode == this->mode() || !kModes.contains(mode))
        return;
    // Selection and month are reset before the mode is stored, because the settings' signal leads
    // straight to a redraw and a request that read both.
    select(today());
    m_month = now();
    // The settings announce the new mode, which redraws and asks for its days.
    m_settings->setCalendarView(mode);
}

void CalendarSectionState::stepMonth(int months)
{
    if (!m_calendar)
        return;
    const GridCalendar &grid = m_calendar->gridCalendar();
    m_month = CalendarGrid::shiftMonth(m_month, months, grid);
    // Stepping away from the current month selects the date that shiftMonth() returned; stepping
    // back into it selects today again.
    select(CalendarGrid::sameMonth(m_month, now(), grid) ? today() : m_month);
    Q_EMIT changed();
    requestVisibleDays();
}

// The shown month stays as it is, even when the day tapped is a dimmed one from a neighbouring
// month.
void CalendarSectionState::selectDay(const QDateTime &day)
{
    if (!day.isValid() || day == m_selected)
        return;
    select(day);
    Q_EMIT changed();
}

QString CalendarSectionState::mode() const
{
    const QString stored = m_settings ? m_settings->calendarView() : QString();
    // Anything but "week" and "month" shows today, unrecognised values too.
    return stored == QLatin1String("week") || stored == QLatin1String("month") ? stored
                                                                               : QStringLiteral("today");
}

QVariantList CalendarSectionState::modes() const
{
    QVariantList list;
    const QString current = mode();
    for (const QString &value : kModes) {
        list.append(QVariantMap {
            {QStringLiteral("value"), value},
            {QStringLiteral("title"), modeTitle(value)},
            {QStringLiteral("current"), value == current},
            {QStringLiteral("accessibleName"), modeTitle(value) + QStringLiteral(" view")},
        });
    }
    return list;
}

// Access is checked before the mode. Neither granted nor denied means there is no answer yet,
// which reads as "requesting", as does a missing model.
QString CalendarSectionState::body() const
{
    if (!m_calendar)
        return QStringLiteral("requesting");
    if (!m_calendar->accessGranted())
        return m_calendar->accessDenied() ? QStringLiteral("denied") : QStringLiteral("requesting");
    return mode();
}

QString CalendarSectionState::accessText() const
{
    // "denied" is only returned with a model present, so the pointer needs no check of its own
    // here.
    if (body() == QLatin1String("denied"))
        return m_calendar->accessHint();
    return QStringLiteral("Requesting calendar access…");
}

QString CalendarSectionState::monthTitle() const
{
    if (!m_calendar)
        return {};
    // The date must be read in the grid's zone: midnight on 1 February at UTC+1 is still 31
    // January in UTC and would give the wrong month.
    const QDate date = m_month.toTimeZone(m_calendar->gridCalendar().zone).date();
    // The standalone form suits a month name without a day in languages that inflect it.
    // QString::number() keeps group separators out of the year.
    return QLocale().standaloneMonthName(date.month()) + QLatin1Char(' ') + QString::number(date.year());
}

QVariantList CalendarSectionState::todayRows() const
{
    QVariantList rows;
    if (!m_calendar)
        return rows;
    for (const CalEvent &event : m_calendar->events())
        rows.append(row(event, m_calendar->gridCalendar()));
    return rows;
}

// Callers check m_calendar first; it is used here unguarded.
QVariantList CalendarSectionState::cells(const QList<QDateTime> &days, bool dimOtherMonths) const
{
    QVariantList list;
    const GridCalendar &grid = m_calendar->gridCalendar();
    const QDateTime todayStart = today();
    for (const QDateTime &day : days) {
        // Days are looked up by their exact start. One the map does not hold gives an empty list
        // and is labelled "no events".
        const QList<CalEvent> events = m_calendar->dayEvents().value(day);
        QVariantList dots;
        for (const CalEvent &event : events.mid(0, 3))
            dots.append(dotColour(event));
        const QDate date = day.toTimeZone(grid.zone).date();
        // Counts the whole list, not just the dots: five events give three dots and "5 events".
        const QString count = events.isEmpty() ? QStringLiteral("no events")
            : events.size() == 1               ? QStringLiteral("1 event")
                                               : QStringLiteral("%1 events").arg(events.size());
        list.append(QVariantMap {
            {QStringLiteral("day"), day},
            {QStringLiteral("number"), QLocale().toString(date.day())},
            {QStringLiteral("today"), day == todayStart},
            {QStringLiteral("selected"), day == m_selected},
            {QStringLiteral("dimmed"), dimOtherMonths && !CalendarGrid::sameMonth(day, m_month, grid)},
            {QStringLiteral("dots"), dots},
            {QStringLiteral("label"), longDay(date) + QStringLiteral(", ") + count},
        });
    }
    return list;
}

QVariantList CalendarSectionState::weekCells() const
{
    // The strip is always the week around now, whatever day is selected, and none of its days are
    // dimmed.
    return m_calendar ? cells(CalendarGrid::week(now(), m_calendar->gridCalendar()), false) : QVariantList();
}

QVariantList CalendarSectionState::monthCells() const
{
    return m_calendar ? cells(CalendarGrid::month(m_month, m_calendar->gridCalendar()), true)
                      : QVariantList();
}

QStringList CalendarSectionState::weekLetters() const
{
    // Letters are taken from the actual days, so they follow the grid's first weekday.
    QStringList letters;
    if (!m_calendar)
        return letters;
    for (const QDateTime &day : CalendarGrid::week(now(), m_calendar->gridCalendar()))
        letters << QLocale().standaloneDayName(
            day.toTimeZone(m_calendar->gridCalendar().zone).date().dayOfWeek(), QLocale::NarrowFormat);
    return letters;
}

QStringList CalendarSectionState::monthLetters() const
{
    QStringList letters;
    if (!m_calendar)
        return letters;
    const QList<QDateTime> days = CalendarGrid::month(m_month, m_calendar->gridCalendar());
    // The first seven days are the grid's top row, one for each column.
    for (const QDateTime &day : days.mid(0, 7))
        letters << QLocale().standaloneDayName(
            day.toTimeZone(m_calendar->gridCalendar().zone).date().dayOfWeek(), QLocale::NarrowFormat);
    return letters;
}

QString CalendarSectionState::dayTitle() const
{
    if (!m_calendar || !m_selected.isValid())
        return {};
    const GridCalendar &grid = m_calendar->gridCalendar();
    const QDate day = m_selected.toTimeZone(grid.zone).date();
    // Calendar dates are compared rather than hours, so a 23 or 25 hour day at a clock change
    // still has the right neighbours.
    const QDate todayDate = now().toTimeZone(grid.zone).date();
    if (day == todayDate)
        return QStringLiteral("Today");
    if (day == todayDate.addDays(1))
        return QStringLiteral("Tomorrow");
    if (day == todayDate.addDays(-1))
        return QStringLiteral("Yesterday");
    return longDay(day);
}

QVariantList CalendarSectionState::dayRows() const
{
    QVariantList rows;
    if (!m_calendar)
        return rows;
    const QList<CalEvent> events = m_calendar->dayEvents().value(m_selected);
    // Five or more: four rows and a "+N more" line.
    for (const CalEvent &event : events.mid(0, 4))
        rows.append(row(event, m_calendar->gridCalendar()));
    return rows;
}

QString CalendarSectionState::moreText() const
{
    if (!m_calendar)
        return {};
    const qsizetype count = m_calendar->dayEvents().value(m_selected).size();
    // Pairs with the four rows of dayRows(): four events give no text, five give "+1 more", seven
    // give "+3 more".
    return count >= 5 ? QStringLiteral("+") + QLocale().toString(count - 4) + QStringLiteral(" more")
                      : QString();
}

QString CalendarSectionState::dayEmptyText() const
{
    // Without any calendar the day is not empty of events but of calendars: the hint says so instead.
    if (!m_calendar || !m_calendar->dayEvents().value(m_selected).isEmpty() || !noCalendarsText().isEmpty())
        return {};
    const QDate day = m_selected.toTimeZone(m_calendar->gridCalendar().zone).date();
    return QStringLiteral("Nothing on ") + QLocale().dayName(day.dayOfWeek(), QLocale::LongFormat);
}

QString CalendarSectionState::noCalendarsText() const
{
    const QString shown = body();
    // These two bodies also cover a missing model, which makes the call below valid.
    if (shown == QLatin1String("denied") || shown == QLatin1String("requesting"))
        return {};
    return m_calendar->noCalendarsHint();
}

} // namespace brevane
