/*
 * Counts threads by reading the name of each task that the kernel lists for this process.
 */
#include "tests/fakes/thread_names.h"

#include <QDir>
#include <QFile>

namespace brevane {

int threadsNamed(const QString &name)
{
    int count = 0;
    const QStringList tasks =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        // The kernel ends the name with a newline, hence trimmed(). A thread that ended after the
        // listing fails to open and is not counted.
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name)
            ++count;
    }
    return count;
}

} // namespace brevane
