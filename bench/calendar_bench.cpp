// The calendar's costs on a large vdir tree: 5,000 events in three calendars,
// 1,000 of them weekly. Prints the cold fetch of a month (every item parsed),
// the warm fetch a 60 s tick makes (nothing parsed again), the work the main
// thread does with a fetched month (collapsing duplicates and filing by day),
// and how many change reports a 500-file sync burst causes.
//
//   build/bench/calendar_bench

#include "core/calendar/calendar_events.h"
#include "core/calendar/calendar_grid.h"
#include "platform/calendar/vdir_calendar_store.h"
#include "platform/dispatch/scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void writeItem(const QString &path, int n, bool weekly, const QDateTime &start)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QString stamp = start.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString text = QStringLiteral(
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\nUID:bench-%1\r\n"
        "SUMMARY:Event %1\r\nDTSTART:%2\r\nDURATION:PT45M\r\n")
                       .arg(n)
                       .arg(stamp);
    if (weekly)
        text += QStringLiteral("RRULE:FREQ=WEEKLY\r\nLOCATION:https://zoom.us/j/%1\r\n").arg(n);
    text += QStringLiteral("END:VEVENT\r\nEND:VCALENDAR\r\n");
    file.write(text.toUtf8());
}

} // namespace

int main(int argc, char **argv)
{
    using namespace brevane;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("calendars"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QStringList calendars {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    for (const QString &calendar : calendars)
        QDir().mkpath(root + QLatin1Char('/') + calendar);
    for (int n = 0; n < 5000; ++n) {
        const bool weekly = n < 1000;
        // Weekly series began up to a year ago; single events spread over a year around now.
        const QDateTime start =
            weekly ? now.addDays(-(n % 365)) : now.addDays((n % 365) - 182).addSecs((n % 24) * 3600);
        writeItem(
            QStringLiteral("%1/%2/item-%3.ics").arg(root, calendars.at(n % 3)).arg(n), n, weekly, start);
    }

    VdirCalendarStore store(root, systemScheduler());
    const GridCalendar grid;
    const QList<QDateTime> month = CalendarGrid::month(now, grid);
    const QDateTime from = month.first();
    const QDateTime to = month.last().addDays(1);

    QElapsedTimer timer;
    timer.start();
    QList<StoreEvent> events = store.events(from, to, calendars);
    const qint64 cold = timer.nsecsElapsed();
    timer.restart();
    events = store.events(now.addSecs(-1800), CalendarEvents::endOfToday(now, grid), calendars);
    const qint64 warmToday = timer.nsecsElapsed();
    timer.restart();
    events = store.events(from, to, calendars);
    const qint64 warmMonth = timer.nsecsElapsed();
    timer.restart();
    const QList<CalEvent> converted = CalendarEvents::convertAndDedup(events, {});
    const auto byDay = CalendarEvents::byDay(converted, from, to, grid);
    const qint64 mainThread = timer.nsecsElapsed();

    int reports = 0;
    store.addChangeHandler([&] { ++reports; });
    for (int n = 0; n < 500; ++n)
        writeItem(QStringLiteral("%1/a/burst-%2.ics").arg(root).arg(n), 10'000 + n, false, now);
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    std::printf("occurrences in the month: %lld, days with events: %lld, items parsed: %d\n",
        static_cast<long long>(events.size()), static_cast<long long>(byDay.size()),
        store.parseCountForTesting());
    std::printf("cold month fetch: %.1f ms (worker)\n", double(cold) / 1e6);
    std::printf("warm today fetch (the 60 s tick): %.1f ms (worker)\n", double(warmToday) / 1e6);
    std::printf("warm month fetch: %.1f ms (worker)\n", double(warmMonth) / 1e6);
    std::printf("collapse and file a month: %.2f ms (worker; the main thread only assigns the result)\n",
        double(mainThread) / 1e6);
    std::printf("change reports for a 500-file burst: %d\n", reports);
    return 0;
}
