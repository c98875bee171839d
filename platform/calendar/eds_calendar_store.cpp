/*
 * Serves events, tasks and the user's addresses from Evolution Data Server, turning its GObject
 * and iCalendar data into the store's own types. connect() opens the source registry, hooks its
 * signals and starts live views; the signals meet in noteChange(), which later runs the change
 * handlers. events() lets the service expand a widened range, gathers the result in
 * collectInstance(), corrects it in applyDetached() and cuts it to the range. reminders() notes
 * the text of the tasks it returns, and completeReminder() accepts just tasks noted there. Clients
 * and noted texts are shared between threads under one mutex.
 */
#include "platform/calendar/eds_calendar_store.h"

#include "platform/calendar/ical_fields.h"
#include "platform/dispatch/scheduler.h"
#include "platform/logging/logging.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <libecal/libecal.h>
#include <mutex>
#include <vector>

namespace brevane {

namespace eds {

// Lets a unique_ptr own one GObject reference: destroying the pointer drops that reference, and
// the object lives on while others hold theirs.
template<typename T>
struct GObjectDeleter
{
    void operator()(T *object) const { g_object_unref(object); }
};
template<typename T>
using GPtr = std::unique_ptr<T, GObjectDeleter<T>>;

} // namespace eds

using eds::GPtr;

namespace {

// Takes the null that GLib getters return for an unset value and gives a null QString for it.
QString fromUtf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Takes ownership of `error` and frees it, so callers must not use it afterwards. A null error
// logs nothing, which lets a caller pass its error on without checking for success first.
void logError(const char *what, GError *error)
{
    if (!error)
        return;
    qCWarning(lcCalendar, "Brevane calendar: %s: %s", what, error->message);
    g_error_free(error);
}

// Converts a time that already carries its zone, as the expansion hands it over. A date becomes
// the start of that day in the system zone, a UTC or zoned time becomes a UTC instant, and a time
// without a zone is taken as local wall-clock time.
QDateTime toQt(ICalTime *time)
{
    auto *native = static_cast<icaltimetype *>(i_cal_object_get_native(I_CAL_OBJECT(time)));
    if (!native)
        return {};
    const QDate date(native->year, native->month, native->day);
    // startOfDay() rather than 00:00, because some zones skip midnight when daylight saving time
    // begins.
    if (native->is_date)
        return date.startOfDay(QTimeZone::systemTimeZone());
    if (icaltime_is_utc(*native) || native->zone)
        return QDateTime::fromSecsSinceEpoch(
            qint64(icaltime_as_timet_with_zone(*native, native->zone)), Qt::UTC);
    return QDateTime(date, QTime(native->hour, native->minute, native->second), Qt::LocalTime);
}

// A time as the service stores it: its TZID resolved by the calendar that
// holds it, which also knows zones the item carries itself.
QDateTime toQt(ECalClient *client, const ECalComponentDateTime *time)
{
    // A null `time`, such as a missing DTEND, ends in an invalid QDateTime, which callers test
    // with isValid().
    ICalTime *value = time ? e_cal_component_datetime_get_value(time) : nullptr;
    auto *native =
        value ? static_cast<icaltimetype *>(i_cal_object_get_native(I_CAL_OBJECT(value))) : nullptr;
    if (!native)
        return {};
    const QDate date(native->year, native->month, native->day);
    if (native->is_date)
        return date.startOfDay(QTimeZone::systemTimeZone());
    const QTime clock(native->hour, native->minute, native->second);
    if (icaltime_is_utc(*native))
        return QDateTime(date, clock, Qt::UTC);
    // From here on the time is wall-clock time in some zone. Without a TZID it floats, meaning the
    // same clock reading wherever the user is, so it is read in local time.
    const char *tzid = e_cal_component_datetime_get_tzid(time);
    if (!tzid || !*tzid)
        return QDateTime(date, clock, Qt::LocalTime);
    ICalTimezone *zone = nullptr;
    GError *error = nullptr;
    if (e_cal_client_get_timezone_sync(client, tzid, &zone, nullptr, &error) && zone) {
        auto *nativeZone = static_cast<icaltimezone *>(i_cal_object_get_native(I_CAL_OBJECT(zone)));
        return QDateTime::fromSecsSinceEpoch(
            qint64(icaltime_as_timet_with_zone(*native, nativeZone)), Qt::UTC);
    }
    g_clear_error(&error);
    // The calendar could not resolve the TZID, so it is tried as a system zone name: 09:00 with
    // Europe/Berlin in January becomes 08:00 UTC. A name unknown here too leaves the clock reading
    // as local time instead of losing the event.
    const QTimeZone named {QByteArray(tzid)};
    return named.isValid() ? QDateTime(date, clock, named).toUTC() : QDateTime(date, clock, Qt::LocalTime);
}

// One occurrence as read, with what applying detached occurrences needs.
struct Occurrence
{
    // The UID is kept beside the event because the event's id may have a start time appended and
    // so cannot serve to look up the series.
    StoreEvent event;
    QString uid;
    bool recurring = false;
};

// What collectInstance() needs from call to call, passed through the service's untyped data
// pointer. `out` and `stop` are borrowed and must outlive the expansion.
struct Collect
{
    StoreCalendar calendar;
    QList<Occurrence> *out = nullptr;
    const FetchStop *stop = nullptr;
    // Occurrences of each series so far: the service expands every series
    // in full, one every second too.
    QHash<QString, int> perSeries;
    // Counts cancelled occurrences too, but not those beyond a series' own budget.
    int total = 0;
};

// The budget of one fetch, as the folder store keeps it: a series with more
// occurrences than this in the range is left out, and the whole fetch ends
// past the second bound.
constexpr int kMaxOccurrencesPerSeries = 5'000;
constexpr int kMaxOccurrencesPerFetch = 200'000;

// Builds an id that tells a series' occurrences apart by their start in epoch seconds. With UID
// "abc", a single event is "abc" and an occurrence starting at 1700000000 is "abc|1700000000"; an
// event without a UID gets the calendar's id in front instead.
QString occurrenceId(const QString &calendarId, const QString &uid, bool recurring, const QDateTime &start)
{
    if (!uid.isEmpty() && !recurring)
        return uid;
    return (uid.isEmpty() ? calendarId : uid) + QLatin1Char('|') + QString::number(start.toSecsSinceEpoch());
}

// Called by the service once per occurrence. It returns TRUE even for an occurrence it leaves out,
// since FALSE would also drop everything still to come.
gboolean collectInstance(
    ICalComponent *component, ICalTime *start, ICalTime *end, gpointer data, GCancellable *, GError **)
{
    auto *collect = static_cast<Collect *>(data);
    // FALSE ends the expansion.
    if (collect->stop->load(std::memory_order_relaxed) || collect->total >= kMaxOccurrencesPerFetch)
        return FALSE;
    auto *native = static_cast<icalcomponent *>(i_cal_object_get_native(I_CAL_OBJECT(component)));
    if (!native)
        return TRUE;
    const QString uid = QString::fromUtf8(icalcomponent_get_uid(native));
    // The count goes on past the limit although nothing more is kept, because events() uses it to
    // find the series to leave out. A series of 6,000 stores its first 5,000 here, reaches 6,000
    // in the count and is then removed whole; one of exactly 5,000 stays. Returning before the
    // details are read keeps the surplus cheap.
    if (++collect->perSeries[uid] > kMaxOccurrencesPerSeries)
        return TRUE;
    ++collect->total;
    const IcalFields::Details details = IcalFields::read(native);
    if (details.cancelled)
        return TRUE;
    StoreEvent event {
        .calendarId = collect->calendar.id,
        .title = details.title,
        .start = toQt(start),
        .end = toQt(end),
        .color = collect->calendar.color,
        .url = details.url,
        .location = details.location,
        .notes = details.notes,
        .attendees = details.attendees,
    };
    auto *nativeStart = static_cast<icaltimetype *>(i_cal_object_get_native(I_CAL_OBJECT(start)));
    // Taken from the iCalendar value, because after toQt() an all-day start looks like any event
    // that starts at midnight.
    event.isAllDay = nativeStart && nativeStart->is_date;
    // A detached occurrence may carry only a RECURRENCE-ID and no rule of its own, so each of the
    // three properties is enough to make it part of a series.
    const bool recurring = icalcomponent_get_first_property(native, ICAL_RECURRENCEID_PROPERTY)
        || icalcomponent_get_first_property(native, ICAL_RRULE_PROPERTY)
        || icalcomponent_get_first_property(native, ICAL_RDATE_PROPERTY);
    event.id = occurrenceId(collect->calendar.id, details.uid, recurring, event.start);
    // Without a valid start an occurrence can be neither placed in the range nor matched to a
    // detached one.
    if (event.start.isValid())
        collect->out->append({std::move(event), details.uid, recurring});
    return TRUE;
}

// Dates are compared in the system zone because toQt() places all-day starts at local midnight. At
// UTC+2, midnight on 10 June is 22:00 on 9 June in UTC, so comparing UTC dates would name the
// wrong day.
bool sameOccurrence(const QDateTime &a, const QDateTime &b, bool allDay)
{
    // An all-day occurrence is named by its date.
    if (allDay)
        return a.toTimeZone(QTimeZone::systemTimeZone()).date()
            == b.toTimeZone(QTimeZone::systemTimeZone()).date();
    // Compares instants, not clock readings: 10:00 UTC equals 12:00 at UTC+2.
    return a == b;
}

// The service's expansion (3.46) shows a detached occurrence at the time it
// was moved from, with its series' details, and keeps a cancelled one. The
// series' stored occurrences put that right: each detached occurrence
// replaces the one its RECURRENCE-ID names, at its own time, or removes it
// when cancelled. A series has one occurrence at a time: one the service
// did show at the moved time gives way too.
void applyDetached(ECalClient *client, const StoreCalendar &calendar, QList<Occurrence> &occurrences)
{
    // Gathers each UID once, so that a series costs one query however many occurrences it has in
    // the range.
    QSet<QString> series;
    for (const Occurrence &occurrence : std::as_const(occurrences)) {
        if (occurrence.recurring && !occurrence.uid.isEmpty())
            series.insert(occurrence.uid);
    }
    for (const QString &uid : std::as_const(series)) {
        GSList *components = nullptr;
        GError *error = nullptr;
        if (!e_cal_client_get_objects_for_uid_sync(
                client, uid.toUtf8().constData(), &components, nullptr, &error)) {
            // On failure the series stays as the service expanded it.
            logError("could not read a recurring event", error);
            continue;
        }
        // `replaced` holds the starts to take out and `moved` the events to put in. If Monday
        // 10:00 was moved to Tuesday 15:00, `replaced` gets both times and `moved` gets the
        // Tuesday event; if Monday was cancelled, `replaced` gets Monday 10:00 and `moved`
        // nothing.
        QList<QDateTime> replaced;
        QList<Occurrence> moved;
        for (GSList *item = components; item; item = item->next) {
            auto *component = E_CAL_COMPONENT(item->data);
            ECalComponentRange *recurrence = e_cal_component_get_recurid(component);
            // The component without a RECURRENCE-ID is the series itself, which the expansion has
            // already covered.
            if (!recurrence)
                continue;
            // Converted before the range is freed, since the date-time belongs to the range.
            const QDateTime replacedStart = toQt(client, e_cal_component_range_get_datetime(recurrence));
            e_cal_component_range_free(recurrence);
            if (!replacedStart.isValid())
                continue;
            // Noted before the check for cancellation, so that a cancelled occurrence is taken out
            // with nothing put in its place.
            replaced.append(replacedStart);
            auto *native = static_cast<icalcomponent *>(
                i_cal_object_get_native(I_CAL_OBJECT(e_cal_component_get_icalcomponent(component))));
            const IcalFields::Details details = native ? IcalFields::read(native) : IcalFields::Details {};
            if (!native || details.cancelled)
                continue;
            ECalComponentDateTime *dtstart = e_cal_component_get_dtstart(component);
            ECalComponentDateTime *dtend = e_cal_component_get_dtend(component);
            StoreEvent event {
                .calendarId = calendar.id,
                .title = details.title,
                .start = toQt(client, dtstart),
                .color = calendar.color,
                .url = details.url,
                .location = details.location,
                .notes = details.notes,
                .attendees = details.attendees,
            };
            // This value belongs to `dtstart`, so it has to be read before `dtstart` is freed
            // below.
            ICalTime *startValue = dtstart ? e_cal_component_datetime_get_value(dtstart) : nullptr;
            event.isAllDay = startValue && i_cal_time_is_date(startValue);
            // The end comes from DTEND, else from DURATION, else from the iCalendar defaults: one
            // day for an all-day event, no length for a timed one. A DURATION of PT1H30M adds
            // 5,400 seconds.
            if (dtend) {
                event.end = toQt(client, dtend);
            } else if (icalproperty *duration =
                           icalcomponent_get_first_property(native, ICAL_DURATION_PROPERTY)) {
                event.end = event.start.addSecs(icaldurationtype_as_int(icalproperty_get_duration(duration)));
            } else {
                event.end = event.isAllDay ? event.start.addDays(1) : event.start;
            }
            e_cal_component_datetime_free(dtstart);
            e_cal_component_datetime_free(dtend);
            if (!event.start.isValid())
                continue;
            event.id = occurrenceId(calendar.id, uid, true, event.start);
            replaced.append(event.start);
            moved.append({std::move(event), uid, true});
        }
        g_slist_free_full(components, g_object_unref);
        // Most of the work below is a scan over all occurrences, which a series without detached
        // ones does not need.
        if (replaced.isEmpty())
            continue;
        occurrences.removeIf([&](const Occurrence &occurrence) {
            if (occurrence.uid != uid)
                return false;
            return std::any_of(replaced.begin(), replaced.end(), [&](const QDateTime &start) {
                return sameOccurrence(occurrence.event.start, start, occurrence.event.isAllDay);
            });
        });
        // Must follow the removal: `replaced` also holds the new start times, so events added
        // earlier would be taken out again.
        occurrences.append(moved);
    }
}

} // namespace

// The store's state and its connection to the service. `clients` and `readTasks` are used from
// several threads and need `mutex`; the views, the handlers and `settle` are used without it and
// so must stay on the main thread.
struct EdsCalendarStore::Private
{
    explicit Private(Scheduler &scheduler)
        : scheduler(scheduler)
    { }

    ~Private()
    {
        // The signal handlers hold a bare pointer to this object. They are disconnected here,
        // while the registry and the views still exist, because either may be kept alive elsewhere
        // and signal after this object is gone.
        for (const gulong id : registrySignals)
            g_signal_handler_disconnect(registry.get(), id);
        for (auto &[uid, view] : views) {
            g_signal_handlers_disconnect_by_data(view.get(), this);
            e_cal_client_view_stop(view.get(), nullptr);
        }
    }

    // The client of one calendar or task list, connected on first use (from any thread).
    ECalClient *client(ESource *source, ECalClientSourceType type = E_CAL_CLIENT_SOURCE_TYPE_EVENTS)
    {
        // The type is part of the key because one source may be both a calendar and a task list,
        // and each use needs a client of its own.
        const QString uid =
            fromUtf8(e_source_get_uid(source)) + QLatin1Char(' ') + QString::number(int(type));
        // Held while connecting too, so that two threads asking for the same calendar do not both
        // open it; a slow connection therefore delays every other caller. The returned pointer is
        // borrowed and stays valid as long as this object, since entries are never removed.
        std::lock_guard lock(mutex);
        if (auto found = clients.find(uid); found != clients.end())
            return found->second.get();
        GError *error = nullptr;
        // (guint32)-1: no wait for "connected", which with 3.46 lasts the whole
        // timeout (or forever for 0) although the calendar already answers.
        EClient *client = e_cal_client_connect_sync(source, type, guint32(-1), nullptr, &error);
        // A failure is not stored, so the next call tries to connect again.
        if (!client) {
            logError("could not open a calendar", error);
            return nullptr;
        }
        auto *calendar = E_CAL_CLIENT(client);
        clients.emplace(uid, GPtr<ECalClient>(calendar));
        return calendar;
    }

    // Watches every calendar's and task list's objects; main thread.
    void watch()
    {
        watch(E_SOURCE_EXTENSION_CALENDAR, E_CAL_CLIENT_SOURCE_TYPE_EVENTS);
        watch(E_SOURCE_EXTENSION_TASK_LIST, E_CAL_CLIENT_SOURCE_TYPE_TASKS);
    }

    // Starts a view for each enabled source of this kind that has none yet. It can be run again
    // after every change: existing views are left alone, new sources gain one, and a source whose
    // client or view could not be had is tried again.
    void watch(const char *extension, ECalClientSourceType type)
    {
        GList *sources = e_source_registry_list_enabled(registry.get(), extension);
        for (GList *item = sources; item; item = item->next) {
            auto *source = E_SOURCE(item->data);
            const QString uid =
                fromUtf8(e_source_get_uid(source)) + QLatin1Char(' ') + QString::number(int(type));
            if (views.count(uid))
                continue;
            ECalClient *calendar = client(source, type);
            if (!calendar)
                continue;
            ECalClientView *view = nullptr;
            GError *error = nullptr;
            // The query "#t" is true for every object, so the view covers the whole calendar or
            // task list.
            if (!e_cal_client_get_view_sync(calendar, "#t", &view, nullptr, &error)) {
                logError("could not watch a calendar", error);
                continue;
            }
            // Connected before the view starts, so that no early notification is lost. The swapped
            // form passes this object as the handler's first argument, which is why the lambda
            // needs no capture and can become a plain function pointer.
            for (const char *name : {"objects-added", "objects-modified", "objects-removed"})
                g_signal_connect_swapped(view, name, G_CALLBACK(+[](Private *d) { d->noteChange(); }), this);
            // By default a view first reports all existing objects as added. Without that flag
            // only later changes arrive, and starting up does not look like a burst of changes.
            e_cal_client_view_set_flags(view, E_CAL_CLIENT_VIEW_FLAGS_NONE, nullptr);
            e_cal_client_view_start(view, &error);
            logError("could not start watching a calendar", error);
            views.emplace(uid, GPtr<ECalClientView>(view));
        }
        g_list_free_full(sources, g_object_unref);
    }

    // Common end of the registry's and the views' signals. `settle` holds only the work scheduled
    // last, as each new signal replaces what was there.
    void noteChange()
    {
        settle = scheduler.schedule(kSettleSeconds, [this] {
            // Runs before the handlers so that a calendar just added is already watched when they
            // read it; a change made after their read is then still reported.
            watch();
            for (const std::function<void()> &handler : changeHandlers)
                handler();
        });
    }

    Scheduler &scheduler;
    // Set by connect() right after construction; the other methods rely on it being there.
    GPtr<ESourceRegistry> registry;
    // Handler ids, kept so that the destructor can disconnect exactly these from the registry.
    std::vector<gulong> registrySignals;
    std::mutex mutex;
    std::map<QString, GPtr<ECalClient>> clients;
    // One view per source and type, under the same keys as `clients`.
    std::map<QString, GPtr<ECalClientView>> views;
    std::vector<std::function<void()>> changeHandlers;
    std::unique_ptr<ScheduledWork> settle;
    // Each task as its last read found it (its iCalendar text), by task id:
    // completing refuses a task that changed since. Guarded by `mutex`.
    QHash<QString, QByteArray> readTasks;
};

// Blocks until the registry answers or fails. Only a store with a working registry is ever
// returned, so the other methods do not check for one.
std::unique_ptr<EdsCalendarStore> EdsCalendarStore::connect(Scheduler &scheduler)
{
    GError *error = nullptr;
    ESourceRegistry *registry = e_source_registry_new_sync(nullptr, &error);
    if (!registry) {
        logError("the desktop's calendar service does not answer", error);
        return nullptr;
    }
    auto d = std::make_unique<Private>(scheduler);
    d->registry.reset(registry);
    // Adding or enabling a source leads through noteChange() to watch(), which is how a calendar
    // created later gets its view. The callbacks hold the address of Private, which stays the same
    // when `d` is moved into the store below.
    for (const char *name :
        {"source-added", "source-removed", "source-changed", "source-enabled", "source-disabled"})
        d->registrySignals.push_back(g_signal_connect_swapped(
            registry, name, G_CALLBACK(+[](Private *p) { p->noteChange(); }), d.get()));
    d->watch();
    return std::unique_ptr<EdsCalendarStore>(new EdsCalendarStore(std::move(d)));
}

EdsCalendarStore::EdsCalendarStore(std::unique_ptr<Private> d)
    : d(std::move(d))
{ }

// Defined here because the header only declares Private, and unique_ptr needs the complete type to
// delete it.
EdsCalendarStore::~EdsCalendarStore() = default;

CalendarAccess EdsCalendarStore::access() const
{
    // A store exists only once connect() has reached the service, so there is no denied state to
    // report.
    return CalendarAccess::fullAccess;
}

QString EdsCalendarStore::accessHint() const
{
    return QStringLiteral(
        "Calendar access is off. Start the desktop's calendar service (evolution-data-server)");
}

QString EdsCalendarStore::noCalendarsHint() const
{
    return QStringLiteral("No calendars yet. Add one in the desktop's calendar program.");
}

QString EdsCalendarStore::noTaskListsHint() const
{
    return QStringLiteral("No task lists yet. Add one in the desktop's calendar program.");
}

// Lists the enabled calendars in the registry's order. The ids are the sources' UIDs, which
// events() takes back to find the source again.
QList<StoreCalendar> EdsCalendarStore::calendars()
{
    QList<StoreCalendar> found;
    GList *sources = e_source_registry_list_enabled(d->registry.get(), E_SOURCE_EXTENSION_CALENDAR);
    for (GList *item = sources; item; item = item->next) {
        auto *source = E_SOURCE(item->data);
        StoreCalendar calendar {
            .id = fromUtf8(e_source_get_uid(source)), .title = fromUtf8(e_source_get_display_name(source))};
        // The parent source stands for the account; its display name is copied before the
        // reference taken here is released.
        if (const char *parent = e_source_get_parent(source)) {
            if (ESource *account = e_source_registry_ref_source(d->registry.get(), parent)) {
                calendar.account = fromUtf8(e_source_get_display_name(account));
                g_object_unref(account);
            }
        }
        auto *selectable = E_SOURCE_SELECTABLE(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
        gchar *colour = e_source_selectable_dup_color(selectable);
        // A missing or unreadable colour gives an invalid QColor, and the calendar then keeps the
        // default colour of StoreCalendar.
        const QColor parsed(fromUtf8(colour));
        g_free(colour);
        if (parsed.isValid())
            calendar.color = parsed.rgba();
        found.append(std::move(calendar));
    }
    g_list_free_full(sources, g_object_unref);
    return found;
}

QList<StoreEvent> EdsCalendarStore::events(
    const QDateTime &from, const QDateTime &to, const QStringList &calendarIds, const FetchStop &stop)
{
    // The service (3.46) compares an occurrence's wall-clock time in its own
    // zone with the range's UTC ends, losing occurrences near an end by up to
    // the zone's offset; it also needs a series' occurrence to show that it
    // was moved across a day. A day more on each side covers every offset and
    // the move; the range is cut to [from, to) below. An occurrence moved in
    // from further away is not found: the service's queries match a detached
    // occurrence only through its series.
    const qint64 kMargin = 86'400 + 3'600;
    QList<StoreEvent> out;
    QHash<QString, StoreCalendar> known;
    for (const StoreCalendar &calendar : calendars())
        known.insert(calendar.id, calendar);
    for (const QString &id : calendarIds) {
        // An id that is no longer among the enabled calendars is skipped, so a caller may pass a
        // list saved earlier.
        if (!known.contains(id))
            continue;
        ESource *source = e_source_registry_ref_source(d->registry.get(), id.toUtf8().constData());
        if (!source)
            continue;
        ECalClient *client = d->client(source);
        // The source is needed only to find or open the client, which `clients` keeps alive from
        // then on.
        g_object_unref(source);
        if (!client)
            continue;
        // Looked at again here because opening a calendar can take long. What earlier calendars
        // gave is still returned.
        if (stop.load(std::memory_order_relaxed))
            break;
        QList<Occurrence> occurrences;
        Collect collect {.calendar = known.value(id), .out = &occurrences, .stop = &stop, .perSeries = {}};
        // The margin is 25 hours on each side: for 1 June 00:00 to 2 June 00:00 the service is
        // asked for 30 May 23:00 to 3 June 01:00. The call returns after the last callback, so
        // `collect` can live on the stack.
        e_cal_client_generate_instances_sync(client, time_t(from.toSecsSinceEpoch() - kMargin),
            time_t(to.toSecsSinceEpoch() + kMargin), nullptr, collectInstance, &collect);
        // A series past its budget is left out whole, not cut at some occurrence.
        occurrences.removeIf([&](const Occurrence &occurrence) {
            return collect.perSeries.value(occurrence.uid) > kMaxOccurrencesPerSeries;
        });
        // Comes after the budget check: applyDetached() takes its series from what is left, so a
        // series left out is not queried and its detached occurrences do not come back.
        applyDetached(client, collect.calendar, occurrences);
        for (Occurrence &occurrence : occurrences)
            out.append(std::move(occurrence.event));
    }
    // The store's promise is [from, to).
    out.removeIf([&](const StoreEvent &event) {
        // With a range of 10:00 to 12:00, an event from 9:00 to 10:00 goes, as does one starting
        // at 12:00, while an event without duration at 10:00 stays. This also drops occurrences
        // found only through the margin or moved out of the range.
        return event.start >= to || (event.end <= from && !(event.end <= event.start && event.start >= from));
    });
    return out;
}

// Takes the addresses from the enabled mail identities. Empty ones are skipped; an address that
// two identities share is listed twice.
QStringList EdsCalendarStore::ownAddresses()
{
    QStringList addresses;
    GList *identities = e_source_registry_list_enabled(d->registry.get(), E_SOURCE_EXTENSION_MAIL_IDENTITY);
    for (GList *item = identities; item; item = item->next) {
        auto *identity = E_SOURCE_MAIL_IDENTITY(
            e_source_get_extension(E_SOURCE(item->data), E_SOURCE_EXTENSION_MAIL_IDENTITY));
        gchar *address = e_source_mail_identity_dup_address(identity);
        if (address && *address)
            addresses << QString::fromUtf8(address);
        g_free(address);
    }
    g_list_free_full(identities, g_object_unref);
    return addresses;
}

QString EdsCalendarStore::remindersAccessHint() const
{
    return QStringLiteral("Reminders access is off. Turn it on by starting the desktop's calendar service "
                          "(evolution-data-server).");
}

namespace {

// A task's id: its list and its UID. The service's list ids hold no '/'.
QString taskId(const QString &listId, const QString &uid)
{
    return listId + QLatin1Char('/') + uid;
}

// The complete iCalendar text serves as a task's fingerprint: a difference in any property counts
// as a change.
QByteArray textOf(ICalComponent *component)
{
    gchar *text = i_cal_component_as_ical_string(component);
    QByteArray bytes(text);
    g_free(text);
    return bytes;
}

} // namespace

// Reads every enabled task list, and skips one that cannot be opened or read without failing the
// others. The texts are gathered in `read` and published in one step at the end.
QList<StoreReminder> EdsCalendarStore::reminders(const std::optional<QDateTime> &dueBefore)
{
    QList<StoreReminder> out;
    QHash<QString, QByteArray> read;
    GList *sources = e_source_registry_list_enabled(d->registry.get(), E_SOURCE_EXTENSION_TASK_LIST);
    for (GList *item = sources; item; item = item->next) {
        auto *source = E_SOURCE(item->data);
        const QString listId = fromUtf8(e_source_get_uid(source));
        std::optional<quint32> color;
        auto *selectable = E_SOURCE_SELECTABLE(e_source_get_extension(source, E_SOURCE_EXTENSION_TASK_LIST));
        gchar *colour = e_source_selectable_dup_color(selectable);
        if (const QColor parsed(fromUtf8(colour)); parsed.isValid())
            color = parsed.rgba();
        g_free(colour);
        ECalClient *client = d->client(source, E_CAL_CLIENT_SOURCE_TYPE_TASKS);
        if (!client)
            continue;
        GSList *components = nullptr;
        GError *error = nullptr;
        if (!e_cal_client_get_object_list_as_comps_sync(client, "#t", &components, nullptr, &error)) {
            logError("could not read a task list", error);
            continue;
        }
        for (GSList *entry = components; entry; entry = entry->next) {
            auto *component = E_CAL_COMPONENT(entry->data);
            // A recurring task is read as its series, which stands for the current occurrence.
            if (e_cal_component_is_instance(component))
                continue;
            ICalComponent *ical = e_cal_component_get_icalcomponent(component);
            auto *native = static_cast<icalcomponent *>(i_cal_object_get_native(I_CAL_OBJECT(ical)));
            if (!native || !IcalFields::isOpenTask(native))
                continue;
            StoreReminder reminder {.title = fromUtf8(icalcomponent_get_summary(native)), .color = color};
            const QString uid = fromUtf8(icalcomponent_get_uid(native));
            if (ECalComponentDateTime *due = e_cal_component_get_due(component)) {
                const QDateTime when = toQt(client, due);
                ICalTime *value = e_cal_component_datetime_get_value(due);
                // A due date that cannot be converted leaves the task undated instead of dropping
                // it.
                if (when.isValid()) {
                    reminder.due = when;
                    reminder.hasTime = value && !i_cal_time_is_date(value);
                }
                e_cal_component_datetime_free(due);
            }
            // The bound is exclusive: with 18:00, a task due at 17:59 is returned and one due at
            // 18:00 is not. Undated tasks pass only when no bound is given.
            if (dueBefore && (!reminder.due || *reminder.due >= *dueBefore))
                continue;
            reminder.id = taskId(listId, uid);
            // Noted only for tasks that are returned, so a caller can complete just what it was
            // shown.
            read.insert(reminder.id, textOf(ical));
            out.append(std::move(reminder));
        }
        g_slist_free_full(components, g_object_unref);
    }
    g_list_free_full(sources, g_object_unref);
    // Locked only now, because client() takes the same mutex, which is not recursive, and would
    // deadlock inside the loop. The insert merges: tasks noted by an earlier read with another
    // bound stay, and a task read again gets its newer text.
    std::lock_guard lock(d->mutex);
    d->readTasks.insert(read);
    return out;
}

// Completes a task in the steps look up, fetch, compare, mark, write back. `gone` means that the
// task was not noted, or that its list or the task itself no longer exists; other failures are
// `refused`, with the reason in `error` if the caller passed one.
ReminderCompletion EdsCalendarStore::completeReminder(const QString &id, const QDateTime &now, QString *error)
{
    auto refuse = [&](const QString &why) {
        if (error)
            *error = why;
        return ReminderCompletion::refused;
    };
    QByteArray seen;
    {
        // The text is copied out and the lock released at once, since client() below locks the
        // same mutex.
        std::lock_guard lock(d->mutex);
        if (!d->readTasks.contains(id))
            return ReminderCompletion::gone;
        seen = d->readTasks.value(id);
    }
    // Splits at the first slash, because list ids hold none while a UID may: "personal/a/b" is
    // list "personal" and UID "a/b".
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    ESource *source = e_source_registry_ref_source(d->registry.get(), id.left(slash).toUtf8().constData());
    if (!source)
        return ReminderCompletion::gone;
    ECalClient *client = d->client(source, E_CAL_CLIENT_SOURCE_TYPE_TASKS);
    g_object_unref(source);
    if (!client)
        return refuse(QStringLiteral("the task list could not be opened"));
    ICalComponent *current = nullptr;
    GError *failure = nullptr;
    if (!e_cal_client_get_object_sync(
            client, id.mid(slash + 1).toUtf8().constData(), nullptr, &current, nullptr, &failure)) {
        // The kind of failure and its message have to be read before the error is cleared.
        const bool missing =
            g_error_matches(failure, E_CAL_CLIENT_ERROR, E_CAL_CLIENT_ERROR_OBJECT_NOT_FOUND);
        const QString why = failure ? fromUtf8(failure->message) : QString();
        g_clear_error(&failure);
        return missing ? ReminderCompletion::gone : refuse(why);
    }
    // Owns the fetched component from here on, so that every return below releases it.
    const GPtr<ICalComponent> task(current);
    // Without this check, a recurring task that was already completed elsewhere would be moved on
    // a second time.
    if (textOf(current) != seen)
        return refuse(QStringLiteral("the item changed since it was read"));
    // Marking changes only the local copy; the second call sends it to the service. If marking
    // fails, nothing is sent.
    bool done =
        e_cal_util_mark_task_complete_sync(current, time_t(now.toSecsSinceEpoch()), client, nullptr, &failure)
        && e_cal_client_modify_object_sync(
            client, current, E_CAL_OBJ_MOD_ALL, E_CAL_OPERATION_FLAG_NONE, nullptr, &failure);
    if (!done) {
        // Either call may fail without setting an error, hence the fallback text.
        const QString why =
            failure ? fromUtf8(failure->message) : QStringLiteral("the service refused the change");
        g_clear_error(&failure);
        return refuse(why);
    }
    std::lock_guard lock(d->mutex);
    // The noted text is now out of date. Completing the same id again gives `gone` until
    // reminders() has read the task anew, as it will for a recurring task's next occurrence.
    d->readTasks.remove(id);
    return ReminderCompletion::completed;
}

void EdsCalendarStore::addChangeHandler(std::function<void()> handler)
{
    // Handlers run in the order they were added and cannot be removed, so whatever they capture
    // must stay valid as long as the store can call them.
    d->changeHandlers.push_back(std::move(handler));
}

} // namespace brevane
