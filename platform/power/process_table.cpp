#include "platform/power/process_table.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace brevane::ProcessTable {

QList<EnergySampling::ProcessTimes> read(const QString &procRoot, uint owner)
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
        // The folder of a process belongs to the user it runs as.
        struct stat info
        { };
        if (::stat(QFile::encodeName(root.filePath(entry)).constData(), &info) != 0 || info.st_uid != owner)
            continue;
        QFile file(root.filePath(entry + QStringLiteral("/stat")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // One line; the command is at most 64 bytes, the numbers a few hundred.
        std::optional<EnergySampling::ProcessTimes> times = EnergySampling::parseStat(file.read(4096));
        if (!times)
            continue;
        QFile cmdline(root.filePath(entry + QStringLiteral("/cmdline")));
        // The program's path comes first; a page of it is plenty.
        if (cmdline.open(QIODevice::ReadOnly))
            times->command = EnergySampling::commandName(cmdline.read(4096), times->command);
        list.append(*times);
    }
    return list;
}

uint currentUser()
{
    return uint(::getuid());
}

qint64 ticksPerSecond()
{
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? qint64(ticks) : 100;
}

} // namespace brevane::ProcessTable
