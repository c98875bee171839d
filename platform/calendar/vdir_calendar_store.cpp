#include "platform/calendar/vdir_calendar_store.h"

#include "platform/calendar/ical_fields.h"
#include "platform/dispatch/scheduler.h"
#include "platform/files/atomic_file.h"
#include "platform/logging/logging.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <libical/ical.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brevane {

namespace {

// An item larger than this is not a calendar entry a person keeps.
constexpr qint64 kMaxItemBytes = 4 * 1024 * 1024;
// A counted series is read once, when its item is parsed, as a series that
// ends at its last occurrence, so that a fetch can start at the range asked
// for. No person counts further than this (a daily series of 55 years).
constexpr int kMaxCount = 20'000;
// Steps a series may take from where its expansion starts (just before the
// range) to the range: few, unless libical could not start it there.
constexpr int kMaxStepsToRange = 100'000;
// Moving a recurring task on looks this far for its next occurrence.
constexpr int kMaxAdvanceSteps = 100'000;
// How often a long loop looks at the stop flag and the clock.
constexpr int kCheckEvery = 256;
// Today's occurrences are kept between the minute's fetches; a wider range
// (a month grid) is expanded each time it is asked for.
constexpr qint64 kMaxKeptWindowSeconds = 2 * 86'400;

constexpr int kWatchMask = IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct ComponentDeleter
{
    void operator()(icalcomponent *component) const { icalcomponent_free(component); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

// Some stores write their zones as "/<vendor>/<Area>/<City>"; the system's
// zone database knows the last two parts.
QTimeZone systemZone(const QByteArray &tzid)
{
    if (tzid.isEmpty())
        return {};
    QTimeZone zone(tzid);
    if (zone.isValid())
        return zone;
    const QList<QByteArray> parts = tzid.split('/');
    for (qsizetype first = 1; first + 1 < parts.size(); ++first) {
        QTimeZone tail(parts.mid(first).join('/'));
        if (tail.isValid())
            return tail;
    }
    return {};
}

QByteArray tzidOf(icalproperty *property)
{
    icalparameter *parameter =
        property ? icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER) : nullptr;
    return parameter ? QByteArray(icalparameter_get_tzid(parameter)) : QByteArray();
}

std::optional<quint32> parseColor(QString text)
{
    text = text.trimmed();
    if (!text.startsWith(QLatin1Char('#')) || (text.size() != 7 && text.size() != 9))
        return std::nullopt;
    bool ok = false;
    const quint32 value = text.mid(1).toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // #RRGGBB or #RRGGBBAA, as vdir colour files hold them.
    return text.size() == 7 ? (0xff000000u | value) : ((value & 0xffu) << 24) | (value >> 8);
}

QString readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(4096)).trimmed();
}

bool isCalendarFolder(const QString &path)
{
    const QDir folder(path);
    if (folder.exists(QStringLiteral("displayname")) || folder.exists(QStringLiteral("color")))
        return true;
    // The first item is enough: a folder of fifty thousand is not listed for it.
    QDirIterator items(path, {QStringLiteral("*.ics")}, QDir::Files);
    return items.hasNext();
}

bool isItemName(const QString &name)
{
    return name.endsWith(QLatin1String(".ics"));
}

} // namespace

namespace vdir {

// Where a time of an item lives: UTC, a named zone (the system's zone
// database first, the item's own VTIMEZONE otherwise), or floating local time.
struct TimeContext
{
    QTimeZone zone;
    icaltimezone *ownZone = nullptr;

    [[nodiscard]] QDateTime toQt(icaltimetype time) const
    {
        const QDate date(time.year, time.month, time.day);
        if (time.is_date)
            return date.startOfDay(QTimeZone::systemTimeZone());
        const QTime clock(time.hour, time.minute, time.second);
        if (icaltime_is_utc(time))
            return QDateTime(date, clock, Qt::UTC);
        if (zone.isValid())
            return QDateTime(date, clock, zone);
        if (ownZone) {
            int isDaylight = 0;
            const int offset = icaltimezone_get_utc_offset(ownZone, &time, &isDaylight);
            return QDateTime(date, clock, Qt::OffsetFromUTC, offset).toUTC();
        }
        return QDateTime(date, clock, Qt::LocalTime);
    }
};

// The texts of an event besides its title, held apart: most events have none.
struct EventExtras
{
    std::optional<QString> url;
    std::optional<QString> location;
    std::optional<QString> notes;
    QList<StoreAttendee> attendees;
};

// What only a series needs to expand itself, held apart: most events are single.
struct SeriesRule
{
    icaltimetype dtstart {};
    TimeContext startContext;
    // The rule as text: parsed, libical's rule takes 3 KB, and only a fetch
    // that expands the series needs it. A counted rule is kept as ending at
    // its last occurrence.
    QByteArray rule;
    QList<QDateTime> exdates;
};

// One VEVENT of an item, kept as what a search for its occurrences needs and
// the texts an occurrence shows. Every event of every item stays in memory
// for as long as its file is unchanged, so it is kept small: its UID and
// title as UTF-8 (nearly always shorter than UTF-16) in one block, and what
// few events have out of line.
struct ParsedEvent
{
    // The UID, a NUL, then the title.
    QByteArray texts;
    QDateTime start;
    // Seconds for a timed event; calendar days for an all-day one, so that a
    // day of a clock change is still one day.
    qint64 duration = 0;
    std::optional<QDateTime> recurrenceId;
    std::unique_ptr<const EventExtras> extras;
    std::unique_ptr<const SeriesRule> series;
    bool allDay = false;
    bool cancelled = false;
    // Left out of fetches: too many occurrences in one fetch. Read and
    // written with the store's lock held.
    mutable bool refused = false;

    [[nodiscard]] QByteArrayView uid() const
    {
        const qsizetype end = texts.indexOf('\0');
        return QByteArrayView(texts).first(end < 0 ? texts.size() : end);
    }
    [[nodiscard]] QString title() const
    {
        const qsizetype end = texts.indexOf('\0');
        return end < 0 ? QString() : QString::fromUtf8(QByteArrayView(texts).sliced(end + 1));
    }
    // Whole days the event spans at most, for a search that starts early enough.
    [[nodiscard]] qint64 spanDays() const { return allDay ? duration : duration / 86'400; }
};

// The VTODO of an item, read out. A recurring task stands for its current
// occurrence, which completing moves on.
struct ParsedTodo
{
    QString title;
    std::optional<QDateTime> due;
    bool hasTime = false;
    bool open = true;
};

// One calendar folder's items, by file name.
struct Folder
{
    bool listed = false;
    quint64 listedEpoch = 0;
    // In name order, as the folder lists them: occurrences that tie keep it.
    // Held in the map's own nodes: one allocation per item less.
    std::map<QString, VdirCalendarStore::ParsedFile> files;
};

} // namespace vdir

using vdir::EventExtras;
using vdir::FileStamp;
using vdir::ParsedEvent;
using vdir::ParsedTodo;
using vdir::SeriesRule;
using vdir::TimeContext;

struct VdirCalendarStore::ParsedFile
{
    FileStamp stamp;
    // Kept only while a series needs the item's own zone, which points into it.
    std::shared_ptr<icalcomponent> root;
    std::vector<ParsedEvent> events;
    // The item's task; none when it holds no VTODO (overrides of single
    // occurrences are not read: completing moves the series instead).
    // Held apart: most items are events.
    std::unique_ptr<const ParsedTodo> todo;
};

// The occurrences of the last fetch of a short range, kept for the next
// fetch within it while nothing changed.
struct VdirCalendarStore::Window
{
    quint64 generation = 0;
    QStringList calendarIds;
    QDateTime from;
    QDateTime to;
    QList<StoreEvent> occurrences;
};

namespace {

std::optional<FileStamp> stampOf(const QString &path)
{
    struct stat info
    { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp {quint64(info.st_ino),
        qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec, qint64(info.st_size)};
}

// Reads the times of an item, sharing one zone object per TZID.
class TimeReader
{
public:
    TimeReader(icalcomponent *calendar, QHash<QByteArray, QTimeZone> &zones)
        : m_calendar(calendar)
        , m_zones(zones)
    { }

    [[nodiscard]] TimeContext of(icalproperty *property) const
    {
        TimeContext context;
        const QByteArray tzid = tzidOf(property);
        if (tzid.isEmpty())
            return context;
        auto known = m_zones.constFind(tzid);
        if (known == m_zones.constEnd())
            known = m_zones.insert(tzid, systemZone(tzid));
        context.zone = *known;
        if (!context.zone.isValid())
            context.ownZone = icalcomponent_get_timezone(m_calendar, tzid.constData());
        return context;
    }

private:
    icalcomponent *m_calendar;
    QHash<QByteArray, QTimeZone> &m_zones;
};

bool hasByParts(const icalrecurrencetype &rule)
{
    for (const short *part : {rule.by_second, rule.by_minute, rule.by_hour, rule.by_day, rule.by_month_day,
             rule.by_year_day, rule.by_week_no, rule.by_month, rule.by_set_pos}) {
        if (part[0] != ICAL_RECURRENCE_ARRAY_MAX)
            return true;
    }
    return false;
}

// A sub-daily rule's step in seconds; 0 for a rule of a day or longer.
qint64 subDailyStep(const icalrecurrencetype &rule)
{
    const qint64 interval = std::max<qint64>(rule.interval, 1);
    switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE:
        return interval;
    case ICAL_MINUTELY_RECURRENCE:
        return 60 * interval;
    case ICAL_HOURLY_RECURRENCE:
        return 3'600 * interval;
    default:
        return 0;
    }
}

// The rule as the store keeps it: a counted series ends at its last
// occurrence instead. Empty when the series is refused.
QByteArray keptRule(icalrecurrencetype rule, icaltimetype dtstart, const QString &uid)
{
    if (rule.freq == ICAL_NO_RECURRENCE)
        return {};
    if (rule.count > 0) {
        if (rule.count > kMaxCount) {
            qCWarning(lcCalendar).noquote()
                << QStringLiteral("Brevane calendar: left out a series counting %1 occurrences (%2)")
                       .arg(rule.count)
                       .arg(uid.left(80));
            return {};
        }
        icalrecur_iterator *iterator = icalrecur_iterator_new(rule, dtstart);
        if (!iterator)
            return {};
        icaltimetype last = icaltime_null_time();
        for (int n = 0; n < rule.count; ++n) {
            const icaltimetype next = icalrecur_iterator_next(iterator);
            if (icaltime_is_null_time(next))
                break;
            last = next;
        }
        icalrecur_iterator_free(iterator);
        if (icaltime_is_null_time(last))
            return {};
        rule.count = 0;
        rule.until = last;
    }
    char *text = icalrecurrencetype_as_string_r(&rule);
    QByteArray kept(text ? text : "");
    free(text);
    return kept;
}

std::optional<ParsedEvent> parseEvent(icalcomponent *event, const TimeReader &times)
{
    icalproperty *startProperty = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    if (!startProperty)
        return std::nullopt;
    ParsedEvent parsed;
    IcalFields::Details details = IcalFields::read(event);
    const QByteArray uid = details.uid.toUtf8();
    const QByteArray title = details.title.toUtf8();
    parsed.texts.reserve(uid.size() + 1 + title.size());
    parsed.texts.append(uid).append('\0').append(title);
    parsed.cancelled = details.cancelled;
    if (details.url || details.location || details.notes || !details.attendees.isEmpty()) {
        details.attendees.squeeze();
        parsed.extras = std::make_unique<const EventExtras>(EventExtras {.url = std::move(details.url),
            .location = std::move(details.location),
            .notes = std::move(details.notes),
            .attendees = std::move(details.attendees)});
    }

    const icaltimetype dtstart = icalproperty_get_dtstart(startProperty);
    const TimeContext startContext = times.of(startProperty);
    parsed.allDay = dtstart.is_date;
    parsed.start = startContext.toQt(dtstart);
    if (!parsed.start.isValid())
        return std::nullopt;

    if (icalproperty *endProperty = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY)) {
        const icaltimetype dtend = icalproperty_get_dtend(endProperty);
        parsed.duration = parsed.allDay ? QDate(dtstart.year, dtstart.month, dtstart.day)
                                              .daysTo(QDate(dtend.year, dtend.month, dtend.day))
                                        : parsed.start.secsTo(times.of(endProperty).toQt(dtend));
    } else if (icalproperty *duration = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
        const int seconds = icaldurationtype_as_int(icalproperty_get_duration(duration));
        parsed.duration = parsed.allDay ? seconds / 86'400 : seconds;
    } else if (parsed.allDay) {
        parsed.duration = 1;
    }
    parsed.duration = std::max<qint64>(parsed.duration, 0);

    if (icalproperty *rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY)) {
        auto series = std::make_unique<SeriesRule>();
        series->dtstart = dtstart;
        series->startContext = startContext;
        series->rule = keptRule(icalproperty_get_rrule(rule), dtstart, details.uid);
        if (series->rule.isEmpty())
            return std::nullopt;
        for (icalproperty *exdate = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); exdate;
             exdate = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
            series->exdates.append(times.of(exdate).toQt(icalproperty_get_exdate(exdate)));
        }
        series->exdates.squeeze();
        parsed.series = std::move(series);
    }
    if (icalproperty *recurrence = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY))
        parsed.recurrenceId = times.of(recurrence).toQt(icalproperty_get_recurrenceid(recurrence));
    return parsed;
}

ParsedTodo parseTodo(icalcomponent *todo, const TimeReader &times)
{
    ParsedTodo parsed;
    parsed.title = QString::fromUtf8(icalcomponent_get_summary(todo));
    parsed.open = IcalFields::isOpenTask(todo);
    if (icalproperty *dueProperty = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY)) {
        const icaltimetype due = icalproperty_get_due(dueProperty);
        const QDateTime when = times.of(dueProperty).toQt(due);
        if (!icaltime_is_null_time(due) && when.isValid()) {
            parsed.due = when;
            parsed.hasTime = !due.is_date;
        }
    }
    return parsed;
}

// The first VTODO that is not an override of one occurrence, with the
// calendar holding it; in the item itself or in a VCALENDAR inside it.
std::pair<icalcomponent *, icalcomponent *> masterTodo(icalcomponent *root)
{
    auto find = [](icalcomponent *calendar) -> icalcomponent * {
        for (icalcomponent *todo = icalcomponent_get_first_component(calendar, ICAL_VTODO_COMPONENT); todo;
             todo = icalcomponent_get_next_component(calendar, ICAL_VTODO_COMPONENT)) {
            if (!icalcomponent_get_first_property(todo, ICAL_RECURRENCEID_PROPERTY))
                return todo;
        }
        return nullptr;
    };
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT)
        return {find(root), root};
    for (icalcomponent *calendar = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
         calendar; calendar = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT)) {
        if (icalcomponent *todo = find(calendar))
            return {todo, calendar};
    }
    return {nullptr, nullptr};
}

// The text of an item, parsed; none (with a log line) when it nests deeper
// than any real item, before libical walks it.
ComponentPtr parseItem(const QByteArray &text, const QString &name)
{
    if (IcalFields::nestingDepth(text) > IcalFields::kMaxNesting) {
        qCWarning(lcCalendar).noquote()
            << QStringLiteral("Brevane calendar: left out %1: its components nest too deep").arg(name);
        return nullptr;
    }
    return ComponentPtr(icalparser_parse_string(text.constData()));
}

VdirCalendarStore::ParsedFile parseFile(
    const QString &path, const FileStamp &stamp, QHash<QByteArray, QTimeZone> &zones)
{
    VdirCalendarStore::ParsedFile parsed;
    parsed.stamp = stamp;
    if (stamp.size > kMaxItemBytes)
        return parsed;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return parsed;
    // Asking for the cap would reserve it for every item, small as nearly all are.
    const QByteArray text = file.read(std::min(file.size(), kMaxItemBytes));
    ComponentPtr root = parseItem(text, QFileInfo(path).fileName());
    if (!root) {
        qCWarning(lcCalendar, "Brevane calendar: could not read %s", qPrintable(QFileInfo(path).fileName()));
        return parsed;
    }
    auto collect = [&](icalcomponent *calendar) {
        const TimeReader times(calendar, zones);
        for (icalcomponent *event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event;
             event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
            if (std::optional<ParsedEvent> one = parseEvent(event, times))
                parsed.events.push_back(std::move(*one));
        }
    };
    if (const auto [todo, calendar] = masterTodo(root.get()); todo)
        parsed.todo = std::make_unique<const ParsedTodo>(parseTodo(todo, TimeReader(calendar, zones)));
    if (icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) {
        collect(root.get());
    } else {
        for (icalcomponent *calendar =
                 icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT);
             calendar; calendar = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT)) {
            collect(calendar);
        }
    }
    parsed.events.shrink_to_fit();
    // Only a series in a zone of the item's own expands through the tree later.
    const bool needsTree = std::any_of(parsed.events.cbegin(), parsed.events.cend(),
        [](const ParsedEvent &event) { return event.series && event.series->startContext.ownZone; });
    if (needsTree)
        parsed.root = std::shared_ptr<icalcomponent>(root.release(), ComponentDeleter {});
    return parsed;
}

bool overlaps(const QDateTime &start, const QDateTime &end, const QDateTime &from, const QDateTime &to)
{
    if (start >= to)
        return false;
    return end > from || (end <= start && start >= from);
}

QDateTime endOf(const ParsedEvent &event, const QDateTime &start)
{
    if (event.allDay)
        return start.toTimeZone(QTimeZone::systemTimeZone())
            .date()
            .addDays(event.duration)
            .startOfDay(QTimeZone::systemTimeZone());
    return start.addSecs(event.duration);
}

bool sameOccurrence(const ParsedEvent &event, const QDateTime &a, const QDateTime &b)
{
    // An all-day occurrence is named by its date, whatever zone the
    // exception was written in.
    if (event.allDay)
        return a.toTimeZone(QTimeZone::systemTimeZone()).date()
            == b.toTimeZone(QTimeZone::systemTimeZone()).date();
    return a == b;
}

StoreEvent occurrence(const ParsedEvent &event, const StoreCalendar &calendar, const QString &fileName,
    const QDateTime &start, bool recurring)
{
    QString id;
    const QByteArrayView uid = event.uid();
    if (uid.isEmpty())
        id = calendar.id + QLatin1Char('/') + fileName + QLatin1Char('|')
            + QString::number(start.toSecsSinceEpoch());
    else if (recurring)
        id = QString::fromUtf8(uid) + QLatin1Char('|') + QString::number(start.toSecsSinceEpoch());
    else
        id = QString::fromUtf8(uid);
    StoreEvent occurrence {
        .id = id,
        .calendarId = calendar.id,
        .title = event.title(),
        .start = start,
        .end = endOf(event, start),
        .isAllDay = event.allDay,
        .color = calendar.color,
    };
    if (const EventExtras *extras = event.extras.get()) {
        occurrence.url = extras->url;
        occurrence.location = extras->location;
        occurrence.notes = extras->notes;
        occurrence.attendees = extras->attendees;
    }
    return occurrence;
}

// The processor time the calling thread has used, in milliseconds.
qint64 threadCpuMilliseconds()
{
    timespec used {};
    (void)::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return qint64(used.tv_sec) * 1'000 + used.tv_nsec / 1'000'000;
}

// What one fetch may still spend, and why it stopped early. Time is the
// fetching thread's own processor time: the fetch runs below the main
// thread's priority, and on a busy machine the time it waits for a
// processor must not cut short a calendar that costs little.
class Budget
{
public:
    explicit Budget(const FetchStop &stop)
        : m_stop(stop)
        , m_start(threadCpuMilliseconds())
    { }

    // Looked at every kCheckEvery steps: true once the fetch must end.
    [[nodiscard]] bool spent(int step)
    {
        if (m_spent)
            return true;
        if (step % kCheckEvery != 0)
            return false;
        m_spent = m_stop.load(std::memory_order_relaxed)
            || threadCpuMilliseconds() - m_start > VdirCalendarStore::kExpandMilliseconds
            || m_occurrences > VdirCalendarStore::kMaxOccurrencesPerFetch;
        return m_spent;
    }
    [[nodiscard]] bool stopped() const { return m_stop.load(std::memory_order_relaxed); }
    void add(qsizetype occurrences) { m_occurrences += occurrences; }
    [[nodiscard]] bool cutShort() const { return m_spent; }

private:
    const FetchStop &m_stop;
    const qint64 m_start;
    qsizetype m_occurrences = 0;
    bool m_spent = false;
};

// An iterator over the rule's occurrences from about `earliest` on, rather
// than from its first: a series begun in 1971 is not walked to today. Null
// when the rule cannot be read.
icalrecur_iterator *iteratorFrom(const icalrecurrencetype &rule, icaltimetype dtstart, const QDate &earliest)
{
    icalrecur_iterator *iterator = icalrecur_iterator_new(rule, dtstart);
    if (!iterator)
        return nullptr;
    icaltimetype target = icaltime_null_time();
    target.year = earliest.year();
    target.month = earliest.month();
    target.day = earliest.day();
    target.is_date = dtstart.is_date;
    target.zone = dtstart.zone;
    if (icaltime_compare(target, dtstart) <= 0)
        return iterator;
    const qint64 step = subDailyStep(rule);
    if (step == 0) {
        // libical keeps the rule's phase here for every frequency of a day or longer.
        (void)icalrecur_iterator_set_start(iterator, target);
        return iterator;
    }
    // libical's own jump loses the phase of a sub-daily rule. Its steps lie
    // a fixed interval apart in wall-clock time, so a series started at one
    // of them a step before the target has the same later occurrences (the
    // start itself, which libical gives whatever the BY parts say, lies
    // before the range and is skipped).
    const qint64 first = qint64(icaltime_as_timet(dtstart));
    const qint64 steps = (qint64(icaltime_as_timet(target)) - first) / step - 1;
    if (steps <= 0)
        return iterator;
    icaltimetype anchor = icaltime_from_timet_with_zone(time_t(first + steps * step), 0, nullptr);
    anchor.zone = dtstart.zone;
    icalrecur_iterator_free(iterator);
    return icalrecur_iterator_new(rule, anchor);
}

// Appends the occurrences of one series within [from, to). False when the
// series has too many, which are then left out.
bool expandSeries(const ParsedEvent &event, const QList<QDateTime> &overridden, const StoreCalendar &calendar,
    const QString &fileName, const QDateTime &from, const QDateTime &to, Budget &budget,
    QList<StoreEvent> &out)
{
    const SeriesRule &series = *event.series;
    const icalrecurrencetype rule = icalrecurrencetype_from_string(series.rule.constData());
    if (rule.freq == ICAL_NO_RECURRENCE)
        return true;
    // Wall-clock dates well before the range cannot overlap it: skip them
    // without the zone arithmetic.
    const QDate earliest = from.toUTC().date().addDays(-2 - event.spanDays());
    // A plain sub-daily series has one occurrence per step: one with too
    // many in the range is known without a step.
    if (const qint64 step = subDailyStep(rule); step > 0 && !hasByParts(rule)
        && from.secsTo(to) / step > VdirCalendarStore::kMaxOccurrencesPerSeries && event.start < from)
        return false;
    icalrecur_iterator *iterator = iteratorFrom(rule, series.dtstart, earliest);
    if (!iterator)
        return true;
    // The series' wall-clock times in reach of the range, counted before any
    // zone arithmetic: a series with too many is refused at the cost of
    // libical's steps alone.
    const QDate latest = to.toUTC().date().addDays(2);
    std::vector<icaltimetype> near;
    bool fits = true;
    int steps = 0;
    for (int step = 1;; ++step) {
        if (budget.spent(step))
            break;
        const icaltimetype next = icalrecur_iterator_next(iterator);
        if (icaltime_is_null_time(next))
            break;
        const QDate date(next.year, next.month, next.day);
        if (date < earliest) {
            if (++steps > kMaxStepsToRange) {
                fits = false;
                break;
            }
            continue;
        }
        if (date > latest)
            break;
        if (near.size() >= size_t(VdirCalendarStore::kMaxOccurrencesPerSeries)) {
            fits = false;
            break;
        }
        near.push_back(next);
    }
    icalrecur_iterator_free(iterator);
    if (!fits)
        return false;
    const qsizetype before = out.size();
    for (const icaltimetype &time : near) {
        const QDateTime start = series.startContext.toQt(time);
        if (start >= to)
            break;
        auto matches = [&](const QDateTime &other) { return sameOccurrence(event, start, other); };
        if (std::any_of(series.exdates.begin(), series.exdates.end(), matches)
            || std::any_of(overridden.begin(), overridden.end(), matches))
            continue;
        if (overlaps(start, endOf(event, start), from, to))
            out.append(occurrence(event, calendar, fileName, start, true));
    }
    budget.add(out.size() - before);
    return true;
}

// The occurrences of the item's single events and moved occurrences, or of its series.
void expand(const VdirCalendarStore::ParsedFile &file, const StoreCalendar &calendar, const QString &fileName,
    const QDateTime &from, const QDateTime &to, bool series, Budget &budget, QList<StoreEvent> &out)
{
    for (const ParsedEvent &event : file.events) {
        if (series == (event.recurrenceId || !event.series))
            continue;
        if (event.recurrenceId) {
            // An override stands for the occurrence it replaces, or for nothing when cancelled.
            if (!event.cancelled && overlaps(event.start, endOf(event, event.start), from, to))
                out.append(occurrence(event, calendar, fileName, event.start, true));
            continue;
        }
        if (event.cancelled || event.refused)
            continue;
        if (!event.series) {
            if (overlaps(event.start, endOf(event, event.start), from, to))
                out.append(occurrence(event, calendar, fileName, event.start, false));
            continue;
        }
        // A series that starts after the range has nothing in it.
        if (event.start >= to)
            continue;
        QList<QDateTime> overridden;
        for (const ParsedEvent &other : file.events) {
            if (other.recurrenceId && other.uid() == event.uid())
                overridden.append(*other.recurrenceId);
        }
        if (!expandSeries(event, overridden, calendar, fileName, from, to, budget, out)) {
            event.refused = true;
            qCWarning(lcCalendar).noquote()
                << QStringLiteral("Brevane calendar: left out a series with too many occurrences (%1 in %2)")
                       .arg(QString::fromUtf8(event.uid().first(std::min<qsizetype>(event.uid().size(), 80))),
                           fileName);
        }
        if (budget.cutShort())
            return;
    }
}

} // namespace
namespace {

void touch(icalcomponent *todo, icaltimetype stamp)
{
    for (const icalproperty_kind kind : {ICAL_LASTMODIFIED_PROPERTY, ICAL_DTSTAMP_PROPERTY}) {
        while (icalproperty *old = icalcomponent_get_first_property(todo, kind)) {
            icalcomponent_remove_property(todo, old);
            icalproperty_free(old);
        }
    }
    icalcomponent_add_property(todo, icalproperty_new_lastmodified(stamp));
    icalcomponent_add_property(todo, icalproperty_new_dtstamp(stamp));
}

void setValue(icalproperty *property, icaltimetype value)
{
    if (icalproperty_isa(property) == ICAL_DTSTART_PROPERTY)
        icalproperty_set_dtstart(property, value);
    else
        icalproperty_set_due(property, value);
}

// Moves a recurring task on to its next occurrence: the rule's next start
// after the current one, the due moment keeping its distance. False when the
// series has no further occurrence.
bool advance(icalcomponent *todo)
{
    icalproperty *rule = icalcomponent_get_first_property(todo, ICAL_RRULE_PROPERTY);
    icalproperty *start = icalcomponent_get_first_property(todo, ICAL_DTSTART_PROPERTY);
    icalproperty *due = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY);
    // The series is anchored at its start, or at its due moment without one.
    icalproperty *anchor = start ? start : due;
    if (!rule || !anchor)
        return false;
    const icaltimetype current = start ? icalproperty_get_dtstart(start) : icalproperty_get_due(due);
    QList<icaltimetype> excluded;
    for (icalproperty *exdate = icalcomponent_get_first_property(todo, ICAL_EXDATE_PROPERTY); exdate;
         exdate = icalcomponent_get_next_property(todo, ICAL_EXDATE_PROPERTY))
        excluded.append(icalproperty_get_exdate(exdate));
    icalrecurrencetype recurrence = icalproperty_get_rrule(rule);
    icalrecur_iterator *iterator = icalrecur_iterator_new(recurrence, current);
    if (!iterator)
        return false;
    icaltimetype next = icaltime_null_time();
    // Occurrences the series moves past, the current one included.
    int passed = 0;
    for (int n = 0; n < kMaxAdvanceSteps; ++n) {
        const icaltimetype candidate = icalrecur_iterator_next(iterator);
        if (icaltime_is_null_time(candidate))
            break;
        const bool skipped = std::any_of(excluded.begin(), excluded.end(),
            [&](const icaltimetype &exdate) { return icaltime_compare(exdate, candidate) == 0; });
        if (icaltime_compare(candidate, current) > 0 && !skipped) {
            next = candidate;
            break;
        }
        ++passed;
    }
    icalrecur_iterator_free(iterator);
    if (icaltime_is_null_time(next))
        return false;
    // A counted series counts from its start, which moves: what is left of
    // the count goes with it.
    if (recurrence.count > 0) {
        recurrence.count -= passed;
        if (recurrence.count <= 0)
            return false;
        icalproperty_set_rrule(rule, recurrence);
    }
    // Wall-clock distance: a daily 09:00 task stays at 09:00 across a clock change.
    const icaldurationtype shift = icaltime_subtract(next, current);
    setValue(anchor, next);
    if (start && due)
        icalproperty_set_due(due, icaltime_add(icalproperty_get_due(due), shift));
    return true;
}

void markCompleted(icalcomponent *todo, icaltimetype now)
{
    for (const icalproperty_kind kind :
        {ICAL_STATUS_PROPERTY, ICAL_COMPLETED_PROPERTY, ICAL_PERCENTCOMPLETE_PROPERTY}) {
        while (icalproperty *old = icalcomponent_get_first_property(todo, kind)) {
            icalcomponent_remove_property(todo, old);
            icalproperty_free(old);
        }
    }
    icalcomponent_add_property(todo, icalproperty_new_status(ICAL_STATUS_COMPLETED));
    icalcomponent_add_property(todo, icalproperty_new_completed(now));
    icalcomponent_add_property(todo, icalproperty_new_percentcomplete(100));
}

} // namespace

VdirCalendarStore::VdirCalendarStore(QString root, Scheduler &scheduler)
    : m_root(QDir::cleanPath(std::move(root)))
    , m_scheduler(scheduler)
    , m_folders(std::make_unique<std::map<QString, vdir::Folder>>())
{
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0) {
        qCWarning(lcCalendar,
            "Brevane calendar: cannot watch the calendar folders (%s); every fetch reads them",
            strerror(errno));
    } else {
        m_notifier = std::make_unique<QSocketNotifier>(m_inotify, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            if (drainEvents())
                noteChange();
        });
    }
    watchFolders();
}

VdirCalendarStore::~VdirCalendarStore()
{
    m_notifier.reset();
    if (m_inotify >= 0)
        ::close(m_inotify);
}

CalendarAccess VdirCalendarStore::access() const
{
    // A root that does not exist yet is no refusal: nobody has set up
    // calendars here, and the folder is noticed when it is made.
    struct stat info
    { };
    if (::stat(QFile::encodeName(m_root).constData(), &info) != 0)
        return errno == ENOENT ? CalendarAccess::fullAccess : CalendarAccess::denied;
    return S_ISDIR(info.st_mode) && ::access(QFile::encodeName(m_root).constData(), R_OK | X_OK) == 0
        ? CalendarAccess::fullAccess
        : CalendarAccess::denied;
}

QString VdirCalendarStore::shownRoot() const
{
    QString shown = m_root;
    const QString home = QDir::homePath();
    if (shown.startsWith(home + QLatin1Char('/')))
        shown = QLatin1Char('~') + shown.mid(home.size());
    return shown;
}

QString VdirCalendarStore::accessHint() const
{
    return QStringLiteral("Calendar access is off. Make %1 readable").arg(shownRoot());
}

QString VdirCalendarStore::remindersAccessHint() const
{
    return QStringLiteral("Reminders access is off. Turn it on by making %1 readable.").arg(shownRoot());
}

QString VdirCalendarStore::noCalendarsHint() const
{
    return QStringLiteral("No calendars yet. Calendars come from a khal or vdirsyncer folder (%1) or the "
                          "desktop's calendar service.")
        .arg(shownRoot());
}

QString VdirCalendarStore::noTaskListsHint() const
{
    return QStringLiteral("No task lists yet. Tasks come from a todoman or vdirsyncer folder (%1) or the "
                          "desktop's calendar service.")
        .arg(shownRoot());
}

bool VdirCalendarStore::drainEvents()
{
    std::lock_guard lock(m_eventsMutex);
    if (m_inotify < 0)
        return false;
    const QString rootName = QFileInfo(m_root).fileName();
    bool changed = false;
    alignas(struct inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            at += ssize_t(sizeof(struct inotify_event)) + event->len;
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            if (event->mask & IN_Q_OVERFLOW) {
                ++m_everythingEpoch;
                m_calendarsChanged = true;
                changed = true;
                continue;
            }
            if (event->wd == m_parentWatch) {
                // The root's parent holds much else: only the root itself counts.
                if (name == rootName) {
                    ++m_everythingEpoch;
                    m_calendarsChanged = true;
                    changed = true;
                }
                continue;
            }
            const auto watched = m_watched.constFind(event->wd);
            if (watched == m_watched.constEnd())
                continue;
            const QString folder = *watched;
            changed = true;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                m_watched.remove(event->wd);
                m_calendarsChanged = true;
                m_changedFolders.insert(folder);
                if (folder.isEmpty())
                    ++m_everythingEpoch;
                continue;
            }
            if ((event->mask & IN_ISDIR) || !isItemName(name)) {
                // A folder, or a name or colour file: the calendars may be others now.
                m_calendarsChanged = true;
                if (event->mask & IN_ISDIR)
                    m_changedFolders.insert(folder.isEmpty() ? name : folder + QLatin1Char('/') + name);
                continue;
            }
            // The first item in a folder can make it a calendar.
            m_calendarsChanged = true;
            m_changedFiles.insert(folder.isEmpty() ? name : folder + QLatin1Char('/') + name);
        }
    }
    return changed;
}

QList<StoreCalendar> VdirCalendarStore::calendars()
{
    if (drainEvents() && m_notifier) {
        // Read here, the change reaches the notifier no more: report it from the main thread.
        QMetaObject::invokeMethod(
            m_notifier.get(), [this] { noteChange(); }, Qt::QueuedConnection);
    }
    bool changed = false;
    {
        std::lock_guard lock(m_eventsMutex);
        changed = std::exchange(m_calendarsChanged, m_inotify < 0 || !m_watched.values().contains(QString()));
    }
    std::lock_guard lock(m_calendarsMutex);
    if (m_calendars && !changed)
        return *m_calendars;
    QList<StoreCalendar> found;
    const QDir root(m_root);
    const auto folders = QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable;
    for (const QString &name : root.entryList(folders, QDir::Name)) {
        QStringList members;
        QString account;
        if (isCalendarFolder(root.filePath(name))) {
            members << name;
        } else {
            // An account folder holding calendar folders.
            account = name;
            const QDir folder(root.filePath(name));
            for (const QString &inner : folder.entryList(folders, QDir::Name)) {
                if (isCalendarFolder(folder.filePath(inner)))
                    members << name + QLatin1Char('/') + inner;
            }
        }
        for (const QString &id : std::as_const(members)) {
            const QString path = root.filePath(id);
            const QString title = readSmallFile(path + QStringLiteral("/displayname"));
            found.append(StoreCalendar {
                .id = id,
                .title = title.isEmpty() ? QFileInfo(path).fileName() : title,
                .account = account,
                .color = parseColor(readSmallFile(path + QStringLiteral("/color"))),
            });
        }
    }
    m_calendars = found;
    return found;
}

vdir::Folder &VdirCalendarStore::folder(const QString &calendarId, const FetchStop &stop)
{
    vdir::Folder &folder = (*m_folders)[calendarId];
    const QDir path(QDir(m_root).filePath(calendarId));
    QSet<QString> files;
    bool relist = !folder.listed;
    {
        std::lock_guard lock(m_eventsMutex);
        relist = relist || folder.listedEpoch != m_everythingEpoch || m_changedFolders.contains(calendarId)
            || std::find(m_watched.cbegin(), m_watched.cend(), calendarId) == m_watched.cend();
        folder.listedEpoch = m_everythingEpoch;
        m_changedFolders.remove(calendarId);
        const QString prefix = calendarId + QLatin1Char('/');
        for (auto it = m_changedFiles.begin(); it != m_changedFiles.end();) {
            if (it->startsWith(prefix) && it->lastIndexOf(QLatin1Char('/')) == prefix.size() - 1) {
                files.insert(it->mid(prefix.size()));
                it = m_changedFiles.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (relist) {
        files.clear();
        const QStringList names = path.entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name);
        files = QSet<QString>(names.begin(), names.end());
        for (auto it = folder.files.begin(); it != folder.files.end();) {
            if (!files.contains(it->first)) {
                it = folder.files.erase(it);
                ++m_generation;
            } else {
                ++it;
            }
        }
        folder.listed = true;
    }
    int step = 0;
    for (const QString &name : std::as_const(files)) {
        // A first read of a large calendar is long: a stop ends it (what is read stays read).
        if (++step % kCheckEvery == 0 && stop.load(std::memory_order_relaxed)) {
            // What is left is read by the next fetch.
            std::lock_guard lock(m_eventsMutex);
            m_changedFolders.insert(calendarId);
            break;
        }
        const QString filePath = path.filePath(name);
        const std::optional<FileStamp> stamp = stampOf(filePath);
        const auto known = folder.files.find(name);
        if (!stamp) {
            if (known != folder.files.end()) {
                folder.files.erase(known);
                ++m_generation;
            }
            continue;
        }
        if (known != folder.files.end() && known->second.stamp == *stamp)
            continue;
        folder.files.insert_or_assign(name, parseFile(filePath, *stamp, m_zones));
        ++m_parseCount;
        ++m_generation;
    }
    return folder;
}

QList<StoreEvent> VdirCalendarStore::events(
    const QDateTime &from, const QDateTime &to, const QStringList &calendarIds, const FetchStop &stop)
{
    QList<StoreEvent> out;
    if (access() != CalendarAccess::fullAccess)
        return out;
    QHash<QString, StoreCalendar> known;
    for (const StoreCalendar &calendar : calendars())
        known.insert(calendar.id, calendar);

    std::lock_guard lock(m_mutex);
    // Forgotten folders: a calendar that went away.
    for (auto it = m_folders->begin(); it != m_folders->end();) {
        if (!known.contains(it->first)) {
            it = m_folders->erase(it);
            ++m_generation;
        } else {
            ++it;
        }
    }
    QList<std::pair<const StoreCalendar *, vdir::Folder *>> asked;
    for (const QString &id : calendarIds) {
        const auto calendar = known.constFind(id);
        if (calendar == known.constEnd())
            continue;
        asked.append({&*calendar, &folder(id, stop)});
    }
    if (m_beforeExpand)
        m_beforeExpand();

    if (m_window && m_window->generation == m_generation && m_window->calendarIds == calendarIds
        && m_window->from <= from && to <= m_window->to) {
        for (const StoreEvent &event : std::as_const(m_window->occurrences)) {
            if (overlaps(event.start, event.end, from, to))
                out.append(event);
        }
        return out;
    }

    Budget budget(stop);
    int step = 0;
    // Single events first: a fetch that runs out of its budget among the
    // series still shows them.
    for (const bool series : {false, true}) {
        for (const auto &[calendar, folder] : std::as_const(asked)) {
            for (const auto &[name, file] : folder->files) {
                if (budget.spent(++step))
                    break;
                expand(file, *calendar, name, from, to, series, budget, out);
            }
        }
    }
    if (budget.cutShort()) {
        ++m_cutShort;
        qCWarning(lcCalendar).noquote() << (budget.stopped()
                ? QStringLiteral("Brevane calendar: a fetch was stopped")
                : QStringLiteral(
                    "Brevane calendar: a fetch ran out of its budget; some events are not shown"));
        return out;
    }
    if (from.secsTo(to) <= kMaxKeptWindowSeconds)
        m_window.reset(new Window {m_generation, calendarIds, from, to, out});
    return out;
}

QList<StoreReminder> VdirCalendarStore::reminders(const std::optional<QDateTime> &dueBefore)
{
    QList<StoreReminder> out;
    if (access() != CalendarAccess::fullAccess)
        return out;
    const QList<StoreCalendar> lists = calendars();
    const FetchStop never {false};
    std::lock_guard lock(m_mutex);
    for (const StoreCalendar &list : lists) {
        const vdir::Folder &items = folder(list.id, never);
        for (const auto &[name, file] : items.files) {
            if (!file.todo || !file.todo->open)
                continue;
            const ParsedTodo &todo = *file.todo;
            if (dueBefore && (!todo.due || *todo.due >= *dueBefore))
                continue;
            const QString id = list.id + QLatin1Char('/') + name;
            m_readTasks.insert(id, file.stamp);
            out.append(StoreReminder {.id = id,
                .title = todo.title,
                .due = todo.due,
                .hasTime = todo.hasTime,
                .color = list.color});
        }
    }
    return out;
}

ReminderCompletion VdirCalendarStore::completeReminder(
    const QString &id, const QDateTime &now, QString *error)
{
    auto refuse = [&](const QString &why) {
        if (error)
            *error = why;
        return ReminderCompletion::refused;
    };
    std::lock_guard lock(m_mutex);
    // Only ids a read handed out: nothing else names a path under the root.
    const auto read = m_readTasks.constFind(id);
    if (read == m_readTasks.constEnd())
        return ReminderCompletion::gone;
    const QString path = QDir(m_root).filePath(id);
    const std::optional<FileStamp> before = stampOf(path);
    if (!before)
        return ReminderCompletion::gone;
    if (*before != *read)
        return refuse(QStringLiteral("the item changed since it was read"));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    const QByteArray text = file.read(kMaxItemBytes + 1);
    // libical writes the item back through every level it nests.
    const ComponentPtr root = parseItem(text, QFileInfo(path).fileName());
    if (!root)
        return refuse(QStringLiteral("the item could not be read"));
    const auto [todo, calendar] = masterTodo(root.get());
    if (!todo)
        return ReminderCompletion::gone;
    const icaltimetype stamp =
        icaltime_from_timet_with_zone(time_t(now.toSecsSinceEpoch()), 0, icaltimezone_get_utc_timezone());
    if (!advance(todo))
        markCompleted(todo, stamp);
    touch(todo, stamp);
    char *written = icalcomponent_as_ical_string_r(root.get());
    const QByteArray bytes(written);
    free(written);

    // Once more right before the rename: a writer that came in while this
    // one parsed keeps its change.
    if (stampOf(path) != before)
        return refuse(QStringLiteral("the item changed since it was read"));
    if (const std::optional<AtomicFile::WriteError> failed = AtomicFile::write(path, bytes))
        return refuse(failed->description());
    m_readTasks.remove(id);
    return ReminderCompletion::completed;
}

void VdirCalendarStore::addChangeHandler(std::function<void()> handler)
{
    m_changeHandlers.push_back(std::move(handler));
}

int VdirCalendarStore::parseCountForTesting() const
{
    std::lock_guard lock(m_mutex);
    return m_parseCount;
}

int VdirCalendarStore::cutShortCountForTesting() const
{
    std::lock_guard lock(m_mutex);
    return m_cutShort;
}

void VdirCalendarStore::setBeforeExpandForTesting(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_beforeExpand = std::move(hook);
}

void VdirCalendarStore::watchFolders()
{
    std::lock_guard lock(m_eventsMutex);
    if (m_inotify < 0)
        return;
    QStringList wanted;
    const QDir root(m_root);
    if (root.exists()) {
        wanted << QString();
        for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            wanted << name;
            const QDir inner(root.filePath(name));
            for (const QString &sub : inner.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                wanted << name + QLatin1Char('/') + sub;
        }
        if (m_parentWatch >= 0) {
            (void)::inotify_rm_watch(m_inotify, m_parentWatch);
            m_parentWatch = -1;
        }
    } else if (m_parentWatch < 0 && QFileInfo(m_root).dir().exists()) {
        // The root may appear later: watch where it will be made.
        m_parentWatch = ::inotify_add_watch(m_inotify,
            QFile::encodeName(QFileInfo(m_root).path()).constData(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
    }
    for (const QString &relative : std::as_const(wanted)) {
        const QString path = relative.isEmpty() ? m_root : root.filePath(relative);
        // A folder watched again answers with the descriptor it already has.
        const int descriptor =
            ::inotify_add_watch(m_inotify, QFile::encodeName(path).constData(), kWatchMask);
        if (descriptor >= 0)
            m_watched.insert(descriptor, relative);
    }
}

void VdirCalendarStore::noteChange()
{
    // Every change restarts the wait, so a burst ends in one report.
    m_settle = m_scheduler.schedule(kSettleSeconds, [this] {
        watchFolders();
        for (const std::function<void()> &handler : m_changeHandlers)
            handler();
    });
}

} // namespace brevane
