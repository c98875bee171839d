#include "platform/power/process_table.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace brevane::ProcessTable {

QList<EnergySampling::ProcessTimes> read(const QString &procRoot)
{
    QList<EnergySampling::ProcessTimes> list;
    const QDir root(procRoot);
    const QStringList entries = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    list.reserve(entries.size());
    for (const QString &entry : entries) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile file(root.filePath(entry + QStringLiteral("/stat")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // One line; the command is at most 64 bytes, the numbers a few hundred.
        if (std::optional<EnergySampling::ProcessTimes> times = EnergySampling::parseStat(file.read(4096)))
            list.append(*times);
    }
    return list;
}

qint64 ticksPerSecond()
{
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? qint64(ticks) : 100;
}

} // namespace brevane::ProcessTable
