#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace brevane {

// One row of the battery window's list of busy processes.
struct EnergyEntry
{
    // The row's position among the kept rows, "-", and the command: "0-burner".
    QString id = {};
    QString command = {};
    // Share of one CPU over the sampling gap, in percent; always above 0.
    double impact = 0;

    bool operator==(const EnergyEntry &) const = default;
};

// Linux has no per-process energy figure for an unprivileged user: the
// stand-in is each process's CPU share between two readings of its
// /proc/<pid>/stat. Pure arithmetic over the texts read.
namespace EnergySampling {

// What one stat line says of its process.
struct ProcessTimes
{
    qint64 pid = 0;
    QString command = {};
    // utime + stime, in clock ticks.
    qint64 cpuTicks = 0;
    // Ticks after boot when the process started: a reused pid starts later.
    qint64 startTicks = 0;

    bool operator==(const ProcessTimes &) const = default;
};

// Parses one /proc/<pid>/stat text; none when it is malformed. The command
// sits between the first "(" and the last ")" and may hold both.
[[nodiscard]] std::optional<ProcessTimes> parseStat(const QByteArray &text);

// The name a person knows a process by, from its /proc/<pid>/cmdline: the
// program's file name without its folder (not cut at the kernel's 15 bytes);
// a command line that a program rewrote into one string ("sshd: ann@pts/0")
// gives its first word. `statCommand` when the command line is empty.
[[nodiscard]] QString commandName(const QByteArray &cmdline, const QString &statCommand);

// The processes of both readings (same pid and start) whose CPU share over
// `seconds` is above 0, busiest first (ties by pid), at most `limit`.
[[nodiscard]] QList<EnergyEntry> busiest(const QList<ProcessTimes> &before, const QList<ProcessTimes> &after,
    double seconds, qint64 ticksPerSecond, qint64 limit);

} // namespace EnergySampling
} // namespace brevane
