// The battery's and the shelf's costs: one detailed battery reading from a
// power-supply folder, one reading of a process table of 500 processes (and
// of the real one), and the longest the main thread goes without running its
// event loop while the shelf copies a large file and while it clears 10,000
// files.
//
//   battery_shelf_bench [copy megabytes]

#include "app/media/shelf_model.h"
#include "platform/dispatch/scheduler.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/power/power_sources_linux.h"
#include "platform/power/process_table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace brevane;
using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// Middle of the sorted times, so a few slow runs do not shift the figure. With an even count it is
// the upper of the two middle values: 200 runs give times[100], the 101st smallest. `runs` must be
// at least 1.
template<typename F>
double median(int runs, F &&work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(microseconds(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// Runs the event loop until `done`, ticking every millisecond; the longest
// gap between ticks is the longest the main thread was kept from its loop.
double longestStallMs(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer tick;
    // Millisecond accuracy, so the timer's own slack is not taken for a stall.
    tick.setTimerType(Qt::PreciseTimer);
    QEventLoop loop;
    // A blocked loop delivers its tick late: if the thread is held for 40 ms, the next tick finds
    // a gap of about 40. `done` runs after the gap is taken, on the main thread, so it may read
    // the models directly, and its own cost falls into the following gap.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (done())
            loop.quit();
    });
    tick.start(1);
    // There is no time limit; `done` must become true for this to return.
    loop.exec();
    return double(longest) / 1e6;
}

} // namespace

// The stages build on each other: the item the copy leaves on the shelf is counted again before
// the clearing.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 copyMegabytes = argc > 1 ? std::atoll(argv[1]) : 1024;
    // Declared before the shelf and the power sources, so it is destroyed, with everything written
    // below it, after them.
    QTemporaryDir dir;

    const QString supply = dir.filePath(QStringLiteral("power_supply"));
    const std::pair<const char *, const char *> attributes[] = {{"type", "Battery"},
        {"status", "Discharging"}, {"cycle_count", "412"}, {"voltage_now", "12500000"},
        {"current_now", "1500000"}, {"charge_full_design", "5000000"}, {"charge_full", "4000000"},
        {"charge_now", "2500000"}, {"temp", "305"}, {"uevent", "POWER_SUPPLY_NAME=BAT0"}};
    for (const auto &[name, value] : attributes)
        write(supply + QStringLiteral("/BAT0/") + QLatin1String(name), QByteArray(value) + '\n');
    // No connection is registered under this name, so the object is a disconnected one and the
    // reading has only the folder to draw on.
    PowerSourcesLinux sources(QDBusConnection(QStringLiteral("none")), supply);
    std::printf("detail reading (10 attribute files): median %.1f us\n",
        median(200, [&] { (void)sources.readDetail(); }));

    const QString proc = dir.filePath(QStringLiteral("proc"));
    for (int pid = 1; pid <= 500; ++pid)
        write(proc + QStringLiteral("/%1/stat").arg(pid),
            QByteArray::number(pid) + " (worker) S 1 1 1 0 -1 0 0 0 0 0 30 5 0 0 20 0 1 0 777 0 0 0\n");
    std::printf("process table of 500: median %.1f us\n",
        median(50, [&] { (void)ProcessTable::read(proc, ProcessTable::currentUser()); }));
    qsizetype live = 0;
    // Kept out of the printf call: arguments are evaluated in no fixed order, so `live` could be
    // read before the runs have set it.
    const double real = median(
        20, [&] { live = ProcessTable::read(QStringLiteral("/proc"), ProcessTable::currentUser()).size(); });
    std::printf("real process table (%lld processes): median %.1f us\n", static_cast<long long>(live), real);

    const QString shelfFolder = dir.filePath(QStringLiteral("Shelf"));
    ShelfModel shelf;
    shelf.start(systemScheduler(), std::make_unique<SerialQueue>(QStringLiteral("com.brevane.shelf.copy")),
        shelfFolder);
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile file(big);
        if (file.open(QIODevice::WriteOnly)) {
            // One MiB per chunk, so the default of 1024 writes 1 GiB.
            const QByteArray chunk(1 << 20, 'b');
            for (qint64 i = 0; i < copyMegabytes; ++i)
                file.write(chunk);
        }
    }
    // What the machine itself costs the loop, with no shelf work: the floor
    // under the figures below on a busy machine.
    QElapsedTimer idle;
    idle.start();
    // The tick's own period makes about 1 ms the least to expect here.
    std::printf("no work for 2 s: longest main-thread stall %.2f ms\n",
        longestStallMs([&] { return idle.elapsed() >= 2000; }));
    const auto copyStart = Clock::now();
    // Time spent inside add() itself counts in the total but not in the stall, whose clock starts
    // after it returns; clear() below is timed the same way.
    shelf.add({QUrl::fromLocalFile(big)});
    const double copyStall = longestStallMs([&] { return shelf.items().size() == 1; });
    std::printf("copy of %lld MB: %.0f ms, longest main-thread stall %.2f ms\n",
        static_cast<long long>(copyMegabytes), microseconds(Clock::now() - copyStart) / 1000, copyStall);
    // Only the source goes; the shelf's copy stays as its one item.
    QFile::remove(big);

    // Written straight to disk, not through the model. The whole folder counts as one item on the
    // shelf.
    for (int i = 0; i < 10000; ++i)
        write(shelfFolder + QStringLiteral("/many/%1.txt").arg(i), "x");
    for (int i = 0; i < 2000; ++i)
        write(shelfFolder + QStringLiteral("/file %1.txt").arg(i), "x");
    // Nothing has this name, so no item is lost. The wait then lasts until the model lists 2002
    // items: the 2,000 loose files, the folder "many" and the copy of big.bin.
    shelf.remove(QUrl::fromLocalFile(shelfFolder + QStringLiteral("/none")));
    (void)longestStallMs([&] { return shelf.items().size() == 2002; });
    const auto clearStart = Clock::now();
    shelf.clear();
    // Ends at the first tick that finds the list empty, so the total is accurate to about one
    // tick.
    const double clearStall = longestStallMs([&] { return shelf.items().isEmpty(); });
    std::printf("clear of 12,000 files (10,000 in one folder): %.0f ms, longest main-thread stall %.2f ms\n",
        microseconds(Clock::now() - clearStart) / 1000, clearStall);
    return 0;
}
