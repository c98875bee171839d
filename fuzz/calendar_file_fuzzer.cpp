// Feeds arbitrary bytes, as a sync tool or another program might leave them, to the vdir calendar
// store as the one .ics file of a calendar folder: the calendar list, a month grid's fetch and
// today's, the open tasks, and ticking off the first task when there is one. Checks what every answer
// promises: occurrences that overlap the range asked for, within the fetch's budget, and a finished
// task that is no longer offered as open.

#include "fuzz/fuzz_check.h"
#include "platform/calendar/vdir_calendar_store.h"
#include "platform/dispatch/scheduler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace brevane;

namespace {

// The store only schedules the end of a burst of changes, which a single fetch never waits for.
class InertScheduler final : public Scheduler
{
public:
    [[nodiscard]] std::unique_ptr<ScheduledWork> schedule(double, std::function<void()>) override
    {
        return std::make_unique<Work>();
    }
    [[nodiscard]] QDateTime now() const override { return kNow; }

    static inline const QDateTime kNow {QDate(2025, 1, 6), QTime(9, 0), Qt::UTC};

private:
    class Work final : public ScheduledWork
    {
    public:
        void cancel() override { }
        [[nodiscard]] bool isPending() const override { return false; }
    };
};

QTemporaryDir *folder = nullptr;
InertScheduler *scheduler = nullptr;
// One store for the whole run, as the application keeps one: each input rewrites the file, which
// the store notices through inotify as it would a sync tool's write. (Closing an inotify descriptor
// waits for the kernel, which would make a store per input cost tens of milliseconds.)
VdirCalendarStore *store = nullptr;

void checkFetch(const QList<StoreEvent> &events, const QDateTime &from, const QDateTime &to)
{
    FUZZ_CHECK(events.size() <= VdirCalendarStore::kMaxOccurrencesPerFetch);
    for (const StoreEvent &event : events) {
        FUZZ_CHECK(event.start.isValid());
        FUZZ_CHECK(event.start < to);
        FUZZ_CHECK(!event.id.isEmpty());
        FUZZ_CHECK(event.end.isValid() ? event.end > from || event.end == event.start : true);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The store watches its folders with a socket notifier, which wants an application object.
    new QCoreApplication(*argc, *argv);
    folder = new QTemporaryDir;
    FUZZ_CHECK(folder->isValid() && QDir(folder->path()).mkpath(QStringLiteral("calendars/home")));
    scheduler = new InertScheduler;
    store = new VdirCalendarStore(folder->filePath(QStringLiteral("calendars")), *scheduler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = folder->filePath(QStringLiteral("calendars/home/item.ics"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    }

    QStringList ids;
    for (const StoreCalendar &calendar : store->calendars())
        ids << calendar.id;

    // Six weeks of a month grid, then today.
    const QDateTime monthFrom(QDate(2024, 12, 29), QTime(0, 0), Qt::UTC);
    const QDateTime monthTo = monthFrom.addDays(42);
    checkFetch(store->events(monthFrom, monthTo, ids), monthFrom, monthTo);
    const QDateTime dayFrom(InertScheduler::kNow.date(), QTime(0, 0), Qt::UTC);
    const QDateTime dayTo = dayFrom.addDays(1);
    checkFetch(store->events(dayFrom, dayTo, ids), dayFrom, dayTo);

    const QList<StoreReminder> open = store->reminders(std::nullopt);
    if (!open.isEmpty()) {
        const QString id = open.first().id;
        QString error;
        const ReminderCompletion done = store->completeReminder(id, InertScheduler::kNow, &error);
        FUZZ_CHECK(done != ReminderCompletion::gone);
        if (done == ReminderCompletion::completed) {
            // A recurring task moves on under the same id; any other is no longer open.
            for (const StoreReminder &reminder : store->reminders(std::nullopt))
                FUZZ_CHECK(reminder.id != id || reminder.due != open.first().due || !reminder.due);
        }
    }
    QFile::remove(path);
    return 0;
}
