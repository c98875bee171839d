#include "platform/calendar/vdir_calendar_store.h"

#include "platform/calendar/ical_fields.h"
#include "platform/dispatch/scheduler.h"
#include "platform/files/atomic_file.h"
#include "platform/logging/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimeZone>

#include <cstdlib>
#include <libical/ical.h>
#include <optional>
#include <sys/stat.h>

namespace brevane {

namespace {

// A recurrence rule with neither end nor count would iterate forever past a
// corrupt range; no real calendar needs more occurrences in one fetch.
constexpr int kMaxOccurrences = 100'000;
// An item larger than this is not a calendar entry a person keeps.
constexpr qint64 kMaxItemBytes = 4 * 1024 * 1024;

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

bool isCalendarFolder(const QDir &folder)
{
    return folder.exists(QStringLiteral("displayname")) || folder.exists(QStringLiteral("color"))
        || !folder.entryList({QStringLiteral("*.ics")}, QDir::Files).isEmpty();
}

} // namespace

namespace vdir {

struct FileStamp
{
    quint64 inode = 0;
    qint64 mtimeNs = 0;
    qint64 size = 0;
    bool operator==(const FileStamp &) const = default;
};

// Where a time of an item lives: UTC, a named zone (the system's zone
// database first, the item's own VTIMEZONE otherwise), or floating local time.
struct TimeContext
{
    QTimeZone zone;
    icaltimezone *ownZone = nullptr;

    static TimeContext of(icalproperty *property, icalcomponent *root)
    {
        TimeContext context;
        const QByteArray tzid = tzidOf(property);
        if (tzid.isEmpty())
            return context;
        context.zone = systemZone(tzid);
        if (!context.zone.isValid())
            context.ownZone = icalcomponent_get_timezone(root, tzid.constData());
        return context;
    }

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

// One VEVENT of an item, with everything a fetch needs already read out.
struct ParsedEvent
{
    IcalFields::Details details;
    bool allDay = false;
    QDateTime start;
    // Timed events last seconds; all-day events last calendar days, so
    // that a day of a clock change is still one day.
    qint64 durationSeconds = 0;
    qint64 durationDays = 0;
    icaltimetype dtstart {};
    TimeContext startContext;
    std::optional<icalrecurrencetype> rule;
    QList<QDateTime> exdates;
    std::optional<QDateTime> recurrenceId;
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

} // namespace vdir

using vdir::FileStamp;
using vdir::ParsedEvent;
using vdir::ParsedTodo;
using vdir::TimeContext;

struct VdirCalendarStore::ParsedFile
{
    FileStamp stamp;
    // Owns the zones that the events' contexts point into.
    std::shared_ptr<icalcomponent> root;
    QList<ParsedEvent> events;
    // The item's task; none when it holds no VTODO (overrides of single
    // occurrences are not read: completing moves the series instead).
    std::optional<ParsedTodo> todo;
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

std::optional<ParsedEvent> parseEvent(icalcomponent *event, icalcomponent *root)
{
    icalproperty *startProperty = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    if (!startProperty)
        return std::nullopt;
    ParsedEvent parsed;
    parsed.details = IcalFields::read(event);

    parsed.dtstart = icalproperty_get_dtstart(startProperty);
    parsed.startContext = TimeContext::of(startProperty, root);
    parsed.allDay = parsed.dtstart.is_date;
    parsed.start = parsed.startContext.toQt(parsed.dtstart);
    if (!parsed.start.isValid())
        return std::nullopt;

    if (icalproperty *endProperty = icalcomponent_get_first_property(event, ICAL_DTEND_PROPERTY)) {
        const icaltimetype dtend = icalproperty_get_dtend(endProperty);
        if (parsed.allDay) {
            parsed.durationDays = QDate(parsed.dtstart.year, parsed.dtstart.month, parsed.dtstart.day)
                                      .daysTo(QDate(dtend.year, dtend.month, dtend.day));
        } else {
            parsed.durationSeconds = parsed.start.secsTo(TimeContext::of(endProperty, root).toQt(dtend));
        }
    } else if (icalproperty *duration = icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
        const int seconds = icaldurationtype_as_int(icalproperty_get_duration(duration));
        if (parsed.allDay)
            parsed.durationDays = seconds / 86'400;
        else
            parsed.durationSeconds = seconds;
    } else if (parsed.allDay) {
        parsed.durationDays = 1;
    }
    parsed.durationSeconds = std::max<qint64>(parsed.durationSeconds, 0);
    parsed.durationDays = std::max<qint64>(parsed.durationDays, 0);

    if (icalproperty *rule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY))
        parsed.rule = icalproperty_get_rrule(rule);
    for (icalproperty *exdate = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); exdate;
         exdate = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
        parsed.exdates.append(TimeContext::of(exdate, root).toQt(icalproperty_get_exdate(exdate)));
    }
    if (icalproperty *recurrence = icalcomponent_get_first_property(event, ICAL_RECURRENCEID_PROPERTY))
        parsed.recurrenceId =
            TimeContext::of(recurrence, root).toQt(icalproperty_get_recurrenceid(recurrence));
    return parsed;
}

ParsedTodo parseTodo(icalcomponent *todo, icalcomponent *root)
{
    ParsedTodo parsed;
    parsed.title = QString::fromUtf8(icalcomponent_get_summary(todo));
    parsed.open = IcalFields::isOpenTask(todo);
    if (icalproperty *dueProperty = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY)) {
        const icaltimetype due = icalproperty_get_due(dueProperty);
        const QDateTime when = TimeContext::of(dueProperty, root).toQt(due);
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

std::shared_ptr<const VdirCalendarStore::ParsedFile> parseFile(const QString &path, const FileStamp &stamp)
{
    auto parsed = std::make_shared<VdirCalendarStore::ParsedFile>();
    parsed->stamp = stamp;
    if (stamp.size > kMaxItemBytes)
        return parsed;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return parsed;
    const QByteArray text = file.readAll();
    icalcomponent *root = icalparser_parse_string(text.constData());
    if (!root) {
        qCWarning(lcCalendar, "Brevane calendar: could not read %s", qPrintable(QFileInfo(path).fileName()));
        return parsed;
    }
    parsed->root = std::shared_ptr<icalcomponent>(root, ComponentDeleter {});
    auto collect = [&](icalcomponent *calendar) {
        for (icalcomponent *event = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); event;
             event = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
            if (std::optional<ParsedEvent> one = parseEvent(event, calendar))
                parsed->events.append(std::move(*one));
        }
    };
    if (const auto [todo, calendar] = masterTodo(root); todo)
        parsed->todo = parseTodo(todo, calendar);
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
        collect(root);
    } else {
        for (icalcomponent *calendar = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
             calendar; calendar = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT)) {
            collect(calendar);
        }
    }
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
            .addDays(event.durationDays)
            .startOfDay(QTimeZone::systemTimeZone());
    return start.addSecs(event.durationSeconds);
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
    if (event.details.uid.isEmpty())
        id = calendar.id + QLatin1Char('/') + fileName + QLatin1Char('|')
            + QString::number(start.toSecsSinceEpoch());
    else if (recurring)
        id = event.details.uid + QLatin1Char('|') + QString::number(start.toSecsSinceEpoch());
    else
        id = event.details.uid;
    return StoreEvent {
        .id = id,
        .calendarId = calendar.id,
        .title = event.details.title,
        .start = start,
        .end = endOf(event, start),
        .isAllDay = event.allDay,
        .color = calendar.color,
        .url = event.details.url,
        .location = event.details.location,
        .notes = event.details.notes,
        .attendees = event.details.attendees,
    };
}

void expand(const VdirCalendarStore::ParsedFile &file, const StoreCalendar &calendar, const QString &fileName,
    const QDateTime &from, const QDateTime &to, QList<StoreEvent> &out)
{
    for (const ParsedEvent &event : file.events) {
        if (event.recurrenceId) {
            // An override stands for the occurrence it replaces, or for nothing when cancelled.
            if (!event.details.cancelled && overlaps(event.start, endOf(event, event.start), from, to))
                out.append(occurrence(event, calendar, fileName, event.start, true));
            continue;
        }
        if (event.details.cancelled)
            continue;
        if (!event.rule) {
            if (overlaps(event.start, endOf(event, event.start), from, to))
                out.append(occurrence(event, calendar, fileName, event.start, false));
            continue;
        }
        QList<QDateTime> overridden;
        for (const ParsedEvent &other : file.events) {
            if (other.recurrenceId && other.details.uid == event.details.uid)
                overridden.append(*other.recurrenceId);
        }
        // Wall-clock dates well before the range cannot overlap it: skip them
        // without the zone arithmetic.
        const QDate earliest =
            from.toUTC().date().addDays(-2 - event.durationDays - event.durationSeconds / 86'400);
        icalrecur_iterator *iterator = icalrecur_iterator_new(*event.rule, event.dtstart);
        if (!iterator)
            continue;
        for (int n = 0; n < kMaxOccurrences; ++n) {
            const icaltimetype next = icalrecur_iterator_next(iterator);
            if (icaltime_is_null_time(next))
                break;
            if (QDate(next.year, next.month, next.day) < earliest)
                continue;
            const QDateTime start = event.startContext.toQt(next);
            if (start >= to)
                break;
            auto matches = [&](const QDateTime &other) { return sameOccurrence(event, start, other); };
            if (std::any_of(event.exdates.begin(), event.exdates.end(), matches)
                || std::any_of(overridden.begin(), overridden.end(), matches))
                continue;
            if (overlaps(start, endOf(event, start), from, to))
                out.append(occurrence(event, calendar, fileName, start, true));
        }
        icalrecur_iterator_free(iterator);
    }
}

} // namespace

VdirCalendarStore::VdirCalendarStore(QString root, Scheduler &scheduler)
    : m_root(QDir::cleanPath(std::move(root)))
    , m_scheduler(scheduler)
    , m_watcher(std::make_unique<QFileSystemWatcher>())
{
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, [this] { noteChange(); });
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, [this] { noteChange(); });
    watchFolders();
}

VdirCalendarStore::~VdirCalendarStore() = default;

CalendarAccess VdirCalendarStore::access() const
{
    const QFileInfo info(m_root);
    return info.isDir() && info.isReadable() && info.isExecutable() ? CalendarAccess::fullAccess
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

QList<StoreCalendar> VdirCalendarStore::calendars()
{
    QList<StoreCalendar> found;
    const QDir root(m_root);
    const auto folders = QDir::Dirs | QDir::NoDotAndDotDot | QDir::Readable;
    for (const QString &name : root.entryList(folders, QDir::Name)) {
        const QDir folder(root.filePath(name));
        QStringList members;
        QString account;
        if (isCalendarFolder(folder)) {
            members << name;
        } else {
            // An account folder holding calendar folders.
            account = name;
            for (const QString &inner : folder.entryList(folders, QDir::Name)) {
                if (isCalendarFolder(QDir(folder.filePath(inner))))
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
    return found;
}

QList<StoreEvent> VdirCalendarStore::events(
    const QDateTime &from, const QDateTime &to, const QStringList &calendarIds)
{
    QList<StoreEvent> out;
    if (access() != CalendarAccess::fullAccess)
        return out;
    QHash<QString, StoreCalendar> known;
    for (const StoreCalendar &calendar : calendars())
        known.insert(calendar.id, calendar);

    std::lock_guard lock(m_mutex);
    QHash<QString, std::shared_ptr<const ParsedFile>> seen;
    for (const QString &id : calendarIds) {
        const auto calendar = known.constFind(id);
        if (calendar == known.constEnd())
            continue;
        const QDir folder(QDir(m_root).filePath(id));
        for (const QString &name : folder.entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name)) {
            const QString path = folder.filePath(name);
            const std::optional<FileStamp> stamp = stampOf(path);
            if (!stamp)
                continue;
            std::shared_ptr<const ParsedFile> file = parsed(path, *stamp);
            seen.insert(path, file);
            expand(*file, *calendar, name, from, to, out);
        }
    }
    // Items of calendars not asked for stay cached; removed items are forgotten.
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        if (!seen.contains(it.key()) && !QFileInfo::exists(it.key()))
            it = m_cache.erase(it);
        else
            ++it;
    }
    m_cache.insert(seen);
    return out;
}

std::shared_ptr<const VdirCalendarStore::ParsedFile> VdirCalendarStore::parsed(
    const QString &path, const FileStamp &stamp)
{
    std::shared_ptr<const ParsedFile> file = m_cache.value(path);
    if (!file || file->stamp != stamp) {
        file = parseFile(path, stamp);
        ++m_parseCount;
        m_cache.insert(path, file);
    }
    return file;
}

QList<StoreReminder> VdirCalendarStore::reminders(const std::optional<QDateTime> &dueBefore)
{
    QList<StoreReminder> out;
    if (access() != CalendarAccess::fullAccess)
        return out;
    const QList<StoreCalendar> lists = calendars();
    std::lock_guard lock(m_mutex);
    for (const StoreCalendar &list : lists) {
        const QDir folder(QDir(m_root).filePath(list.id));
        for (const QString &name : folder.entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name)) {
            const QString path = folder.filePath(name);
            const std::optional<FileStamp> stamp = stampOf(path);
            if (!stamp)
                continue;
            const std::shared_ptr<const ParsedFile> file = parsed(path, *stamp);
            if (!file->todo || !file->todo->open)
                continue;
            const ParsedTodo &todo = *file->todo;
            if (dueBefore && (!todo.due || *todo.due >= *dueBefore))
                continue;
            const QString id = list.id + QLatin1Char('/') + name;
            m_readTasks.insert(id, file);
            out.append(StoreReminder {.id = id,
                .title = todo.title,
                .due = todo.due,
                .hasTime = todo.hasTime,
                .color = list.color});
        }
    }
    return out;
}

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
    for (int n = 0; n < kMaxOccurrences; ++n) {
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
    if (*before != (*read)->stamp)
        return refuse(QStringLiteral("the item changed since it was read"));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    const QByteArray text = file.read(kMaxItemBytes + 1);
    icalcomponent *parsedRoot = icalparser_parse_string(text.constData());
    if (!parsedRoot)
        return refuse(QStringLiteral("the item could not be read"));
    const ComponentPtr root(parsedRoot);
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

void VdirCalendarStore::watchFolders()
{
    QStringList wanted;
    const QDir root(m_root);
    if (root.exists()) {
        wanted << m_root;
        for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            wanted << root.filePath(name);
            const QDir inner(root.filePath(name));
            for (const QString &sub : inner.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                wanted << inner.filePath(sub);
        }
    } else if (QFileInfo(m_root).dir().exists()) {
        // The root may appear later: watch where it will be made.
        wanted << QFileInfo(m_root).path();
    }
    const QStringList watched = m_watcher->directories();
    QStringList added;
    for (const QString &path : std::as_const(wanted)) {
        if (!watched.contains(path))
            added << path;
    }
    if (!added.isEmpty())
        (void)m_watcher->addPaths(added);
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
