/*
 * Keeps today's events, the calendar list, a shown range of days and the meeting about to start,
 * and signals when one of them changes. Reads run on one serial queue with copies of the inputs,
 * and the answers return through the main queue, where all members are changed. Each kind of read
 * has its own generation number, so an answer overtaken by a newer request is dropped. Store
 * changes, a repeating tick and the day change trigger reads after start(); a new hidden set or
 * day range triggers them directly.
 */
#include "app/calendar/calendar_model.h"

#include "core/calendar/calendar_events.h"
#include "core/calendar/calendar_selection.h"
#include "core/calendar/meeting_signals.h"
#include "platform/calendar/calendar_store.h"
#include "platform/clock/wall_clock_timer.h"
#include "platform/defaults/user_defaults.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/scheduler.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/logging/logging.h"

#include <QCollator>
#include <QLocale>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace brevane {

namespace {

// The name each access state has in the log.
QString accessName(CalendarAccess access)
{
    switch (access) {
    case CalendarAccess::notDetermined:
        return QStringLiteral("notDetermined");
    case CalendarAccess::restricted:
        return QStringLiteral("restricted");
    case CalendarAccess::denied:
        return QStringLiteral("denied");
    case CalendarAccess::fullAccess:
        return QStringLiteral("fullAccess");
    case CalendarAccess::writeOnly:
        return QStringLiteral("writeOnly (Add Events Only — NOT enough to read events)");
    }
    return QStringLiteral("unknown");
}

bool deniesAccess(CalendarAccess access)
{
    // Write-only access counts as denied because events cannot be read with it. An undetermined
    // state is neither denied nor granted.
    return access == CalendarAccess::restricted || access == CalendarAccess::denied
        || access == CalendarAccess::writeOnly;
}

QVariant colorValue(const std::optional<quint32> &color)
{
    // An invalid QVariant reaches QML as undefined, which keeps "no colour" apart from the number
    // 0.
    return color ? QVariant(*color) : QVariant();
}

// Calendar ids of the store, minus the hidden ones; runs on the fetch queue.
QStringList visibleCalendars(CalendarStore &store, const QSet<QString> &hidden)
{
    QStringList all;
    for (const StoreCalendar &calendar : store.calendars())
        all.append(calendar.id);
    return CalendarSelection::visible(all, hidden);
}

} // namespace

// A model without a store: start(), refresh() and the loads return early, so the tick and the day
// timer are never armed.
CalendarModel::CalendarModel(QObject *parent)
    : QObject(parent)
{ }

CalendarModel::CalendarModel(CalendarStore &store, Scheduler &scheduler, UserDefaults &defaults,
    WallClockTimer *wallClock, QObject *parent)
    : QObject(parent)
    , m_store(&store)
    , m_scheduler(&scheduler)
    , m_defaults(&defaults)
    , m_wallClock(wallClock)
    , m_grid {QTimeZone::systemTimeZone(), QLocale().firstDayOfWeek()}
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.brevane.calendar")))
{
    // Fills the set directly instead of through setHiddenIDs(), which would write the same value
    // back and start reads before start().
    const std::optional<QStringList> hidden = defaults.stringArray(QString::fromLatin1(kHiddenKey));
    if (hidden)
        m_hiddenIDs = QSet<QString>(hidden->begin(), hidden->end());
}

CalendarModel::~CalendarModel()
{
    // Drain the fetches while the rest of the model still exists; their
    // results find the model gone and are dropped. The running one is told
    // to end now.
    m_stop->store(true);
    // The stop flag has to be raised before this, or the drain would wait for a long read to run
    // to its end.
    m_queue.reset();
}

void CalendarModel::start()
{
    // The exchange lets the first call through and turns later ones away, so the handler and
    // timers are set up once.
    if (!m_store || std::exchange(m_started, true))
        return;
    // The handler stays registered with the store, so it holds a guarded pointer and does nothing
    // once the model is gone.
    m_store->addChangeHandler([model = QPointer<CalendarModel>(this)] {
        if (model)
            model->refresh();
    });
    // Recorded before the timers are armed, so that the first tick does not mistake today for a
    // new day.
    m_dayStart = CalendarGrid::startOfDay(now(), m_grid);
    refresh();
    scheduleTick();
    scheduleDayChange();
}

void CalendarModel::scheduleDayChange()
{
    // Each firing arms the next one, with the distance to midnight worked out anew from the
    // current time.
    m_dayChange = scheduleAtNextDay(now(), m_grid.zone, m_wallClock, *m_scheduler, [this] {
        followDay();
        scheduleDayChange();
    });
}

void CalendarModel::followDay()
{
    const QDateTime dayStart = CalendarGrid::startOfDay(now(), m_grid);
    // Both the day timer and the tick come here. Whichever is first after midnight does the work,
    // and the other finds the day already recorded.
    if (dayStart == m_dayStart)
        return;
    m_dayStart = dayStart;
    loadToday();
    Q_EMIT dayChanged();
}

CalendarAccess CalendarModel::readAccess()
{
    return m_store->access();
}

void CalendarModel::refresh()
{
    if (!m_store)
        return;
    const CalendarAccess access = readAccess();
    // Once at the start and once per change: every showing of the panel refreshes.
    if (!m_lastSeenAccess || *m_lastSeenAccess != access)
        qCInfo(lcCalendar).noquote()
            << QStringLiteral("Brevane calendar: authorization = %1").arg(accessName(access));
    m_lastSeenAccess = access;
    const bool granted = access == CalendarAccess::fullAccess;
    const bool denied = deniesAccess(access);
    // Both flags are stored before the one signal, so a listener never sees them half updated.
    if (granted != m_accessGranted || denied != m_accessDenied) {
        m_accessGranted = granted;
        m_accessDenied = denied;
        Q_EMIT accessChanged();
    }
    if (granted) {
        loadSources();
        loadToday();
        loadRange();
    }
}

QDateTime CalendarModel::now() const
{
    return m_scheduler ? m_scheduler->now() : QDateTime::currentDateTimeUtc();
}

QString CalendarModel::accessHint() const
{
    return m_store ? m_store->accessHint() : QString();
}

void CalendarModel::scheduleTick()
{
    // Re-armed after the work is done; the new handle replaces the old one.
    m_tick = m_scheduler->scheduleCoarse(kTickSeconds, [this] {
        tick();
        scheduleTick();
    });
}

void CalendarModel::tick()
{
    // Comes first, so that the loads and checks below already belong to the new day.
    followDay();
    const CalendarAccess access = readAccess();
    if (!m_lastSeenAccess || *m_lastSeenAccess != access) {
        // The refresh logs the new state.
        refresh();
    } else if (!m_sourcesRead || !m_sources.isEmpty()) {
        // A store without calendars has no day to read: a calendar that appears is reported by the
        // store's change, which reads the sources and the day again, so a resting session with no
        // calendar starts no worker every minute.
        loadToday();
    }
    // The load queued above has not answered yet, so this check works on the candidates of the
    // last published read.
    checkMeetingStarting();
    updateSoonMeeting();
}

void CalendarModel::loadSources()
{
    // On the queue: listing folders and reading their name files is I/O,
    // which would otherwise hold up the main thread.
    const quint64 generation = ++m_sourcesGeneration;
    // Counts reads under way. It is lowered for every answer that finds the model alive, a stale
    // one included, so it returns to zero.
    ++m_inFlight;
    m_queue->async([model = QPointer<CalendarModel>(this), store = m_store, generation] {
        QList<Source> sources;
        for (const StoreCalendar &calendar : store->calendars()) {
            sources.append(Source {calendar.id, calendar.title,
                calendar.account.isEmpty() ? QStringLiteral("Other") : calendar.account, calendar.color});
        }
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // Orders by account, then by title, ignoring case; "home / Work" comes before "Office /
        // Alpha". The stable sort leaves equal pairs in the store's order. The collator is local
        // to the job, so no other thread shares it.
        std::stable_sort(sources.begin(), sources.end(), [&](const Source &a, const Source &b) {
            const int byAccount = collator.compare(a.account, b.account);
            return byAccount != 0 ? byAccount < 0 : collator.compare(a.title, b.title) < 0;
        });
        MainQueue::async([model, generation, sources = std::move(sources)]() mutable {
            if (!model)
                return;
            --model->m_inFlight;
            model->publishSources(generation, std::move(sources));
        });
    });
}

void CalendarModel::publishSources(quint64 generation, QList<Source> sources)
{
    if (generation != m_sourcesGeneration)
        return;
    // The first read also tells an empty store from one not read yet.
    const bool firstRead = !std::exchange(m_sourcesRead, true);
    if (sources != m_sources || firstRead) {
        m_sources = std::move(sources);
        Q_EMIT sourcesChanged();
    }
}

QString CalendarModel::noCalendarsHint() const
{
    // The hint appears only once a completed read found nothing; while access is missing or the
    // first read is pending it stays empty.
    if (!m_store || !m_accessGranted || !m_sourcesRead || !m_sources.isEmpty())
        return {};
    return m_store->noCalendarsHint();
}

void CalendarModel::loadToday()
{
    // Access is checked again here because the tick, the day change and a new hidden set call this
    // without going through refresh().
    if (!m_store || readAccess() != CalendarAccess::fullAccess)
        return;
    // Taken once, so that the queried window and the later selection agree on the instant, however
    // long the job waits in the queue.
    const QDateTime now = m_scheduler->now();
    const QDateTime end = CalendarEvents::endOfToday(now, m_grid);
    const quint64 generation = ++m_todayGeneration;
    ++m_inFlight;
    m_queue->async([model = QPointer<CalendarModel>(this), store = m_store, hidden = m_hiddenIDs, now, end,
                       generation, stop = m_stop] {
        const QStringList calendars = visibleCalendars(*store, hidden);
        CalendarEvents::Today today;
        // With every calendar hidden no events are asked for, and the empty result is still
        // published, which clears the list.
        if (!calendars.isEmpty()) {
            // The window opens 1800 seconds early: at 10:00 it runs from 09:30 to the end of
            // today.
            const QList<CalEvent> events = CalendarEvents::convertAndDedup(
                store->events(now.addSecs(-1800), end, calendars, *stop), store->ownAddresses());
            today = CalendarEvents::today(events, now);
        }
        MainQueue::async([model, generation, today] {
            if (!model)
                return;
            --model->m_inFlight;
            model->publishToday(generation, today.list, today.candidates);
        });
    });
}

void CalendarModel::publishToday(
    quint64 generation, const QList<CalEvent> &events, const QList<CalEvent> &candidates)
{
    // A newer request is on its way: its answer reflects the newer hidden set.
    if (generation != m_todayGeneration)
        return;
    if (events != m_events) {
        m_events = events;
        Q_EMIT eventsChanged();
    }
    // Stored without a comparison, since the soon meeting depends on the clock too and is worked
    // out again for each answer.
    m_meetingCandidates = candidates;
    updateSoonMeeting();
}

void CalendarModel::showDays(const QList<QDateTime> &days)
{
    if (days.isEmpty())
        return;
    // The end is the midnight after the last day in the grid's zone: days 3 to 9 end at 00:00 on
    // the 10th. Stepping the date, not adding 24 hours, stays right when the clocks change. The
    // days must be in ascending order, as only the first and last are used.
    const QDateTime end = days.last().toTimeZone(m_grid.zone).date().addDays(1).startOfDay(m_grid.zone);
    m_dayRange = std::pair {days.first(), end};
    loadRange();
}

void CalendarModel::loadRange()
{
    if (!m_store || !m_dayRange || readAccess() != CalendarAccess::fullAccess)
        return;
    const quint64 generation = ++m_rangeGeneration;
    ++m_inFlight;
    m_queue->async([model = QPointer<CalendarModel>(this), store = m_store, hidden = m_hiddenIDs,
                       range = *m_dayRange, grid = m_grid, generation, stop = m_stop] {
        QMap<QDateTime, QList<CalEvent>> map;
        const QStringList calendars = visibleCalendars(*store, hidden);
        if (!calendars.isEmpty()) {
            const QList<CalEvent> events = CalendarEvents::convertAndDedup(
                store->events(range.first, range.second, calendars, *stop), store->ownAddresses());
            map = CalendarEvents::byDay(events, range.first, range.second, grid);
        }
        MainQueue::async([model, generation, range, map] {
            if (!model)
                return;
            --model->m_inFlight;
            // The generation alone is not enough: showDays() may set a new range and loadRange()
            // then return for lack of access without raising the number. Comparing the range drops
            // the old days' answer.
            if (generation != model->m_rangeGeneration || model->m_dayRange != range)
                return;
            if (map != model->m_dayEvents) {
                model->m_dayEvents = map;
                Q_EMIT model->dayEventsChanged();
            }
        });
    });
}

void CalendarModel::setHiddenIDs(const QSet<QString> &hidden)
{
    if (hidden == m_hiddenIDs)
        return;
    m_hiddenIDs = hidden;
    if (m_defaults)
        (void)m_defaults->setValue(QString::fromLatin1(kHiddenKey), hiddenIDList());
    // Today and the range are read again, but not the sources, since that list includes hidden
    // calendars.
    Q_EMIT hiddenIDsChanged();
    loadToday();
    loadRange();
}

QStringList CalendarModel::hiddenIDList() const
{
    QStringList sorted(m_hiddenIDs.begin(), m_hiddenIDs.end());
    // By code points, not by the locale: the stored array is the same on every machine.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

void CalendarModel::setHiddenIDList(const QStringList &hidden)
{
    // As a set, so repeated ids collapse and a different order is not taken for a change.
    setHiddenIDs(QSet<QString>(hidden.begin(), hidden.end()));
}

void CalendarModel::checkMeetingStarting()
{
    // Returns before any meeting is marked as fired, so nothing is used up while no one listens.
    if (!onMeetingStarting)
        return;
    MeetingSignals::Starting starting =
        MeetingSignals::starting(m_meetingCandidates, m_firedMeetingKeys, m_scheduler->now());
    // Stored before the callbacks run, so that a check made from inside one already knows these
    // meetings as fired.
    m_firedMeetingKeys = std::move(starting.fired);
    for (const CalEvent &meeting : std::as_const(starting.due))
        onMeetingStarting(meeting);
}

void CalendarModel::updateSoonMeeting()
{
    if (!m_scheduler)
        return;
    const QDateTime now = m_scheduler->now();
    setSoonMeeting(MeetingSignals::soon(m_meetingCandidates, now));
    // Drops the timer of the earlier candidates; without a further edge none is left running.
    m_soonWork.reset();
    if (const std::optional<QDateTime> edge = MeetingSignals::nextSoonEdge(m_meetingCandidates, now)) {
        // Wakes at the moment the answer can next change, between ticks if need be. An edge 90500
        // ms away gives a delay of 90.5 seconds.
        m_soonWork =
            m_scheduler->schedule(double(now.msecsTo(*edge)) / 1000.0, [this] { updateSoonMeeting(); });
    }
}

void CalendarModel::setSoonMeeting(const std::optional<CalEvent> &meeting)
{
    // Recomputing often yields the same meeting; the comparison keeps that from reaching the
    // views.
    if (m_soonMeeting == meeting)
        return;
    m_soonMeeting = meeting;
    Q_EMIT soonMeetingChanged();
}

QVariantList CalendarModel::eventsValue() const
{
    QVariantList list;
    for (const CalEvent &event : m_events)
        list.append(eventValue(event));
    return list;
}

QVariantList CalendarModel::sourcesValue() const
{
    QVariantList list;
    for (const Source &source : m_sources) {
        list.append(QVariantMap {
            {QStringLiteral("id"), source.id},
            {QStringLiteral("title"), source.title},
            {QStringLiteral("account"), source.account},
            {QStringLiteral("color"), colorValue(source.color)},
        });
    }
    return list;
}

QVariant CalendarModel::eventValue(const std::optional<CalEvent> &event)
{
    if (!event)
        return {};
    // A missing colour or join link keeps its key with an invalid value, so every event map has
    // the same shape.
    return QVariantMap {
        {QStringLiteral("id"), event->id},
        {QStringLiteral("title"), event->title},
        {QStringLiteral("start"), event->start},
        {QStringLiteral("end"), event->end},
        {QStringLiteral("isAllDay"), event->isAllDay},
        {QStringLiteral("color"), colorValue(event->color)},
        {QStringLiteral("joinURL"), event->joinURL ? QVariant(*event->joinURL) : QVariant()},
    };
}

} // namespace brevane
