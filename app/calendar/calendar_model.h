#pragma once

#include "core/calendar/cal_event.h"
#include "core/calendar/calendar_grid.h"
#include "core/calendar/store_event.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace brevane {

class CalendarStore;
class ScheduledWork;
class Scheduler;
class SerialQueue;
class UserDefaults;
class WallClockTimer;
enum class CalendarAccess;

// The application's calendar: whether the user's calendars can be read, the
// rest of today's events (at most three), the calendars and the ones the user
// hid, the events of the days the calendar section shows, and the two meeting
// signals (the meeting that starts soon, and the once-per-meeting "starting"
// callback that the shell turns into a join card).
//
// Reads go through the calendar store on the model's own serial queue; every
// request carries a generation, and a result older than the newest request
// of its kind is dropped, so a fetch made before a calendar was hidden can
// never bring its events back. One instance, made by the calendar feature;
// main thread only. A model made without a store never reads anything (views
// and tests set its soon meeting from outside).
class CalendarModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one calendar model")
    // The soon meeting as QML reads it: null, or a map of the event's fields
    // (see eventValue()).
    Q_PROPERTY(QVariant soonMeeting READ soonMeetingValue NOTIFY soonMeetingChanged FINAL)
    // Today's list as eventValue() maps.
    Q_PROPERTY(QVariantList events READ eventsValue NOTIFY eventsChanged FINAL)
    Q_PROPERTY(bool accessGranted READ accessGranted NOTIFY accessChanged FINAL)
    Q_PROPERTY(bool accessDenied READ accessDenied NOTIFY accessChanged FINAL)
    // What the user can do about denied access (which store, which folder).
    Q_PROPERTY(QString accessHint READ accessHint NOTIFY accessChanged FINAL)
    // Maps with "id", "title", "account" and "color" (0xAARRGGBB or null).
    Q_PROPERTY(QVariantList sources READ sourcesValue NOTIFY sourcesChanged FINAL)
    // Where calendars come from, once the store was read with access and
    // holds none; empty otherwise.
    Q_PROPERTY(QString noCalendarsHint READ noCalendarsHint NOTIFY sourcesChanged FINAL)
    Q_PROPERTY(QStringList hiddenIDs READ hiddenIDList WRITE setHiddenIDList NOTIFY hiddenIDsChanged FINAL)

public:
    // The user-defaults key of the hidden calendars.
    static constexpr const char *kHiddenKey = "hiddenCalendarIDs";
    static constexpr double kTickSeconds = 60;

    struct Source
    {
        QString id;
        QString title;
        // "Other" when the store names no account.
        QString account;
        std::optional<quint32> color;
        bool operator==(const Source &) const = default;
    };

    explicit CalendarModel(QObject *parent = nullptr);
    // `wallClock` (optional) times the day change, so that a midnight passed asleep is seen on
    // waking; without it the scheduler does.
    CalendarModel(CalendarStore &store, Scheduler &scheduler, UserDefaults &defaults,
        WallClockTimer *wallClock = nullptr, QObject *parent = nullptr);
    ~CalendarModel() override;
    Q_DISABLE_COPY_MOVE(CalendarModel)

    // Installed by the shell before start(): called once per meeting and start
    // time, from the tick, when a meeting with a join link starts within two
    // minutes or started at most a minute ago.
    std::function<void(const CalEvent &)> onMeetingStarting;

    // The first refresh, the store's change reports and the 60 s tick.
    void start();
    // Re-reads the access; with full access reloads the calendars, today and the shown days.
    void refresh();
    // Remembers the days on display (ascending day starts) and fetches their events.
    Q_INVOKABLE void showDays(const QList<QDateTime> &days);

    // The earliest meeting candidate from 600 s before its start until 60 s
    // after it; none when there is none.
    [[nodiscard]] const std::optional<CalEvent> &soonMeeting() const { return m_soonMeeting; }
    // Announced only when the event differs in any field.
    void setSoonMeeting(const std::optional<CalEvent> &meeting);

    [[nodiscard]] const QList<CalEvent> &events() const { return m_events; }
    [[nodiscard]] bool accessGranted() const { return m_accessGranted; }
    [[nodiscard]] bool accessDenied() const { return m_accessDenied; }
    [[nodiscard]] QString accessHint() const;
    [[nodiscard]] const QList<Source> &sources() const { return m_sources; }
    [[nodiscard]] QString noCalendarsHint() const;
    [[nodiscard]] const QSet<QString> &hiddenIDs() const { return m_hiddenIDs; }
    // Persists and refetches when the set changed.
    void setHiddenIDs(const QSet<QString> &hidden);
    [[nodiscard]] const QMap<QDateTime, QList<CalEvent>> &dayEvents() const { return m_dayEvents; }
    [[nodiscard]] const QList<CalEvent> &meetingCandidates() const { return m_meetingCandidates; }
    // The clock the model measures by (the system's for a model without a store).
    [[nodiscard]] QDateTime now() const;
    // The calendar the days are computed in: the system's zone and the locale's first weekday.
    [[nodiscard]] const GridCalendar &gridCalendar() const { return m_grid; }

    // Fetches requested whose answer has not reached the main thread yet.
    [[nodiscard]] int fetchesInFlightForTesting() const { return m_inFlight; }

    [[nodiscard]] QVariant soonMeetingValue() const { return eventValue(m_soonMeeting); }
    [[nodiscard]] QVariantList eventsValue() const;
    [[nodiscard]] QVariantList sourcesValue() const;
    [[nodiscard]] QStringList hiddenIDList() const;
    void setHiddenIDList(const QStringList &hidden);

    // An event for QML: null without one, otherwise a map with "id", "title",
    // "start", "end", "isAllDay", "color" (0xAARRGGBB, or null) and "joinURL"
    // (text, or null).
    [[nodiscard]] static QVariant eventValue(const std::optional<CalEvent> &event);

Q_SIGNALS:
    void soonMeetingChanged();
    void eventsChanged();
    void accessChanged();
    void sourcesChanged();
    void hiddenIDsChanged();
    void dayEventsChanged();
    // A new day began: what is "today" and which week holds it moved.
    void dayChanged();

private:
    [[nodiscard]] CalendarAccess readAccess();
    void scheduleTick();
    void tick();
    void scheduleDayChange();
    // Announces a new day once, whichever of the tick and the midnight wake-up sees it first.
    void followDay();
    void loadSources();
    void publishSources(quint64 generation, QList<Source> sources);
    void loadToday();
    void loadRange();
    void publishToday(quint64 generation, const QList<CalEvent> &events, const QList<CalEvent> &candidates);
    void checkMeetingStarting();
    void updateSoonMeeting();

    CalendarStore *m_store = nullptr;
    Scheduler *m_scheduler = nullptr;
    UserDefaults *m_defaults = nullptr;
    WallClockTimer *m_wallClock = nullptr;
    GridCalendar m_grid;

    QList<CalEvent> m_events;
    bool m_accessGranted = false;
    bool m_accessDenied = false;
    std::optional<CalEvent> m_soonMeeting;
    std::unique_ptr<ScheduledWork> m_soonWork;
    QList<Source> m_sources;
    // The calendars were read since access was last granted.
    bool m_sourcesRead = false;
    QSet<QString> m_hiddenIDs;
    QMap<QDateTime, QList<CalEvent>> m_dayEvents;
    std::optional<std::pair<QDateTime, QDateTime>> m_dayRange;
    std::unique_ptr<ScheduledWork> m_tick;
    std::unique_ptr<ScheduledWork> m_dayChange;
    // The start of the day the model last showed.
    QDateTime m_dayStart;
    std::optional<CalendarAccess> m_lastSeenAccess;
    QSet<QString> m_firedMeetingKeys;
    QList<CalEvent> m_meetingCandidates;
    quint64 m_todayGeneration = 0;
    quint64 m_rangeGeneration = 0;
    quint64 m_sourcesGeneration = 0;
    int m_inFlight = 0;
    bool m_started = false;
    // Set when the model goes: a running fetch ends early rather than keep the
    // destructor (and the process's end) waiting. Shared with the fetches.
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    // Last member: destroyed first, so no fetch runs once the rest is gone.
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace brevane
