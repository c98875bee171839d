// The calendar's costs on a large vdir tree: N events (5,000 by default; give
// 50000 for the large case) in three calendars, a fifth of them weekly, files
// of about 250 bytes. Prints the memory the store keeps per event, the cold
// fetch of a month (every item parsed), the CPU of the minute's tick with no
// file changed (all threads of the process), the longest the main thread went
// without running its event loop while a worker made the first fetch, and how
// many change reports a 500-file sync burst causes.
//
//   build-bench/bench/calendar_bench [events]

#include "core/calendar/calendar_events.h"
#include "core/calendar/calendar_grid.h"
#include "platform/calendar/vdir_calendar_store.h"
#include "platform/dispatch/scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <thread>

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

// Resident memory of the process, in KB.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// CPU time of every thread of the process so far, in ms.
double processCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace brevane;
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5'000;
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("calendars"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QStringList calendars {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    for (const QString &calendar : calendars)
        QDir().mkpath(root + QLatin1Char('/') + calendar);
    for (int n = 0; n < count; ++n) {
        const bool weekly = n % 5 == 0;
        // Weekly series began up to a year ago; single events spread over a year around now.
        const QDateTime start =
            weekly ? now.addDays(-(n % 365)) : now.addDays((n % 365) - 182).addSecs((n % 24) * 3600);
        writeItem(
            QStringLiteral("%1/%2/item-%3.ics").arg(root, calendars.at(n % 3)).arg(n), n, weekly, start);
    }
    malloc_trim(0);
    const long baseKb = residentKb();
    const size_t baseHeap = mallinfo2().uordblks;

    VdirCalendarStore store(root, systemScheduler());
    const GridCalendar grid;
    const QList<QDateTime> month = CalendarGrid::month(now, grid);
    const QDateTime from = month.first();
    const QDateTime to = month.last().addDays(1);

    // The first fetch on a worker, as the model makes it (the calendar list,
    // then the month); the main thread meanwhile checks the access, as the
    // model's refresh does, and waits in its event loop with a 1 ms timer: the
    // longest gap between two of its runs is the stall a person would see.
    QElapsedTimer gapClock;
    gapClock.start();
    qint64 lastRun = 0;
    qint64 longestGap = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 at = gapClock.elapsed();
        longestGap = std::max(longestGap, at - lastRun);
        lastRun = at;
    });
    beat.start(1);
    QList<StoreEvent> events;
    qint64 cold = 0;
    std::atomic<bool> done {false};
    qint64 listed = 0;
    std::thread worker([&] {
        QElapsedTimer timer;
        timer.start();
        (void)store.calendars();
        listed = timer.nsecsElapsed();
        events = store.events(from, to, calendars);
        cold = timer.nsecsElapsed();
        done = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(); }, Qt::QueuedConnection);
    });
    lastRun = gapClock.elapsed();
    rusage mainBefore {};
    getrusage(RUSAGE_THREAD, &mainBefore);
    (void)store.access();
    // Waiting in the loop as the application's main thread does, not spinning.
    if (!done)
        QCoreApplication::exec();
    rusage mainAfter {};
    getrusage(RUSAGE_THREAD, &mainAfter);
    worker.join();
    beat.stop();
    // The main thread's own work in that time, and how often it was taken off a processor that
    // others wanted: a gap without either is the machine's load, not the calendar's.
    const double mainCpuMs = double(mainAfter.ru_utime.tv_sec - mainBefore.ru_utime.tv_sec
                                 + mainAfter.ru_stime.tv_sec - mainBefore.ru_stime.tv_sec)
            * 1e3
        + double(mainAfter.ru_utime.tv_usec - mainBefore.ru_utime.tv_usec + mainAfter.ru_stime.tv_usec
              - mainBefore.ru_stime.tv_usec)
            / 1e3;
    const long preempted = mainAfter.ru_nivcsw - mainBefore.ru_nivcsw;

    // The minute's tick: the calendar list and today's fetch, nothing changed.
    const QDateTime end = CalendarEvents::endOfToday(now, grid);
    (void)store.events(now.addSecs(-1800), end, calendars);
    constexpr int kTicks = 20;
    const double cpuBefore = processCpuMs();
    for (int tick = 1; tick <= kTicks; ++tick) {
        (void)store.calendars();
        (void)store.events(now.addSecs(-1800 + tick * 60), end, calendars);
    }
    const double tickMs = (processCpuMs() - cpuBefore) / kTicks;
    QElapsedTimer timer;
    timer.start();
    events = store.events(from, to, calendars);
    const qint64 warmMonth = timer.nsecsElapsed();
    const qsizetype occurrences = events.size();
    // What the store keeps, not the fetch's answer (which the model turns into its own events).
    events.clear();
    malloc_trim(0);
    const long keptKb = residentKb() - baseKb;
    const double heapKb = double(mallinfo2().uordblks - baseHeap) / 1024;

    int reports = 0;
    store.addChangeHandler([&] { ++reports; });
    for (int n = 0; n < 500; ++n)
        writeItem(QStringLiteral("%1/a/burst-%2.ics").arg(root).arg(n), 1'000'000 + n, false, now);
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    std::printf("events: %d, occurrences in the month: %lld, items parsed: %d\n", count,
        static_cast<long long>(occurrences), store.parseCountForTesting());
    std::printf("memory kept by the store: %ld KB, %.2f KB per event (resident, after a month's fetch)\n",
        keptKb, double(keptKb) / count);
    std::printf(
        "of it allocated and not freed: %.0f KB, %.2f KB per event (the rest is the heap's own gaps)\n",
        heapKb, heapKb / count);
    std::printf("cold month fetch: %.1f ms (worker)\n", double(cold) / 1e6);
    std::printf(
        "longest main-thread stall during the cold fetch: %lld ms\n", static_cast<long long>(longestGap));
    std::printf("main thread meanwhile: %.1f ms CPU of its own, preempted %ld times\n", mainCpuMs, preempted);
    std::printf("first calendar list (worker): %.2f ms\n", double(listed) / 1e6);
    std::printf("tick with no change (calendar list + today's fetch): %.2f ms CPU, all threads\n", tickMs);
    std::printf("warm month fetch: %.1f ms (worker)\n", double(warmMonth) / 1e6);
    std::printf("change reports for a 500-file burst: %d\n", reports);
    return 0;
}
