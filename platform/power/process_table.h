#pragma once

#include "core/media/energy_sampling.h"

#include <QList>
#include <QString>

namespace brevane {

// Reads what the process table says of CPU time, for the busy-process list.
namespace ProcessTable {

// Every readable /proc/<pid>/stat under `procRoot` ("/proc" outside tests).
// A process that ends while it is read is skipped. Runs on any thread.
[[nodiscard]] QList<EnergySampling::ProcessTimes> read(const QString &procRoot);

// The kernel's clock ticks per second (USER_HZ).
[[nodiscard]] qint64 ticksPerSecond();

} // namespace ProcessTable
} // namespace brevane
