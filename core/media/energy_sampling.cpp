/*
 * Works out which processes used the most CPU between two readings. parseStat turns each stat text
 * into ticks, and busiest pairs the two lists by pid and ranks the differences. commandName
 * separately finds a readable name from the command line, with the stat command as fallback.
 */
#include "core/media/energy_sampling.h"

#include <QHash>

#include <algorithm>

namespace brevane::EnergySampling {

QString commandName(const QByteArray &cmdline, const QString &statCommand)
{
    QByteArray program = cmdline.left(cmdline.indexOf('\0'));
    // The space cut must precede the folder cut: in "sshd: ann@pts/0" the last slash would
    // otherwise leave "0". This way "sshd:" remains and loses its colon below.
    if (const qsizetype space = program.indexOf(' '); space >= 0)
        program.truncate(space);
    program = program.mid(program.lastIndexOf('/') + 1);
    while (program.endsWith(':'))
        program.chop(1);
    return program.isEmpty() ? statCommand : QString::fromUtf8(program);
}

std::optional<ProcessTimes> parseStat(const QByteArray &text)
{
    const qsizetype open = text.indexOf('(');
    const qsizetype close = text.lastIndexOf(')');
    if (open < 1 || close < open)
        return std::nullopt;
    bool ok = false;
    ProcessTimes times;
    times.pid = text.left(open).trimmed().toLongLong(&ok);
    if (!ok || times.pid <= 0)
        return std::nullopt;
    times.command = QString::fromUtf8(text.mid(open + 1, close - open - 1));
    // Fields after the command, from the third (state) on.
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    // Stat fields are numbered from 1 and this list begins at field 3, so field 14 is at index 11.
    constexpr qsizetype kUtime = 14 - 3;
    constexpr qsizetype kStime = 15 - 3;
    constexpr qsizetype kStart = 22 - 3;
    if (fields.size() <= kStart)
        return std::nullopt;
    bool okUser = false;
    bool okSystem = false;
    bool okStart = false;
    const qint64 user = fields[kUtime].toLongLong(&okUser);
    const qint64 system = fields[kStime].toLongLong(&okSystem);
    times.startTicks = fields[kStart].toLongLong(&okStart);
    if (!okUser || !okSystem || !okStart)
        return std::nullopt;
    times.cpuTicks = user + system;
    return times;
}

QList<EnergyEntry> busiest(const QList<ProcessTimes> &before, const QList<ProcessTimes> &after,
    double seconds, qint64 ticksPerSecond, qint64 limit)
{
    // Written as a negation so that NaN is refused too.
    if (!(seconds > 0) || ticksPerSecond <= 0)
        return {};
    // Holds pointers into `before`, as `busy` does into `after`; they are used only during this
    // call.
    QHash<qint64, const ProcessTimes *> earlier;
    earlier.reserve(before.size());
    for (const ProcessTimes &times : before)
        earlier.insert(times.pid, &times);

    struct Busy
    {
        const ProcessTimes *times;
        double share;
    };
    std::vector<Busy> busy;
    for (const ProcessTimes &times : after) {
        const ProcessTimes *first = earlier.value(times.pid);
        if (!first || first->startTicks != times.startTicks)
            continue;
        // 150 ticks at 100 per second over 3 seconds is 1.5 s of CPU, or 50%. A process busy on
        // several cores can pass 100.
        const double share =
            double(times.cpuTicks - first->cpuTicks) / double(ticksPerSecond) / seconds * 100.0;
        if (share > 0)
            busy.push_back({&times, share});
    }
    std::sort(busy.begin(), busy.end(), [](const Busy &a, const Busy &b) {
        return a.share != b.share ? a.share > b.share : a.times->pid < b.times->pid;
    });

    QList<EnergyEntry> entries;
    for (const Busy &row : busy) {
        if (entries.size() >= limit)
            break;
        // The size is read before the row is added, so ids start at 0. The position keeps them
        // distinct when two processes share a command.
        entries.append({QString::number(entries.size()) + QLatin1Char('-') + row.times->command,
            row.times->command, row.share});
    }
    return entries;
}

} // namespace brevane::EnergySampling
