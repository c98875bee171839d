// The reminders' fetch on a vdir task list of 1,000 open tasks (a third timed,
// a third all-day, a third undated): the cold fetch (every item parsed), the
// warm fetch a refresh makes, and building and ordering the rows on top.
//
//   build/bench/reminders_bench

#include "core/calendar/reminder_row.h"
#include "platform/calendar/vdir_calendar_store.h"
#include "platform/dispatch/scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    using namespace brevane;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("calendars/tasks"));
    QDir().mkpath(list);
    // One UTC instant serves as the base for every due date; UTC is also what the literal Z in the
    // timed format declares.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int n = 0; n < 1000; ++n) {
        QString due;
        // Days run from -30 to +29 and hours from 0 to 23, so tasks fall both before and after
        // now. For n = 31 that is one day and seven hours ahead, and 31 % 3 = 1 makes it all-day.
        const QDateTime when = now.addDays((n % 60) - 30).addSecs((n % 24) * 3600);
        if (n % 3 == 0)
            due = QStringLiteral("DUE:%1\r\n").arg(when.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
        else if (n % 3 == 1)
            due = QStringLiteral("DUE;VALUE=DATE:%1\r\n").arg(when.toString(QStringLiteral("yyyyMMdd")));
        QFile file(QStringLiteral("%1/task-%2.ics").arg(list).arg(n));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        // The first arg fills both %1 places, the second %2. An undated task leaves due empty, so
        // no DUE line appears. The file closes at the end of each pass, so its data is written
        // before the store reads it.
        file.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VTODO\r\n"
                                  "UID:task-%1\r\nSUMMARY:Task %1\r\n%2STATUS:NEEDS-ACTION\r\nEND:VTODO\r\n"
                                  "END:VCALENDAR\r\n")
                       .arg(n)
                       .arg(due)
                       .toUtf8());
    }

    // Takes the parent folder, with the list as its subfolder. Construction stays outside the
    // timed spans.
    VdirCalendarStore store(dir.filePath(QStringLiteral("calendars")), systemScheduler());
    const GridCalendar grid;
    QElapsedTimer timer;
    timer.start();
    // Has to be the first fetch on this store, or the cold figure would include earlier work.
    QList<StoreReminder> tasks = store.reminders(std::nullopt);
    const qint64 cold = timer.nsecsElapsed();
    timer.restart();
    tasks = store.reminders(std::nullopt);
    const qint64 warm = timer.nsecsElapsed();
    timer.restart();
    const QList<ReminderRow> rows = ReminderRow::rows(tasks, true, grid);
    const qint64 ordering = timer.nsecsElapsed();
    std::printf("tasks: %lld, rows: %lld\n", static_cast<long long>(tasks.size()),
        static_cast<long long>(rows.size()));
    // Nanoseconds divided by 1e6 give milliseconds: 2,500,000 prints as 2.5.
    std::printf("cold fetch (all parsed): %.1f ms\n", double(cold) / 1e6);
    std::printf("warm fetch (nothing parsed): %.1f ms\n", double(warm) / 1e6);
    std::printf("rows built and ordered: %.1f ms\n", double(ordering) / 1e6);
    return 0;
}
