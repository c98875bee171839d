#pragma once

#include "core/media/energy_sampling.h"

#include <QList>
#include <QString>

namespace brevane {

// Reads what the process table says of CPU time, for the busy-process list.
namespace ProcessTable {

// Every readable /proc/<pid>/stat under `procRoot` ("/proc" outside tests)
// of a process `owner` (a user id) owns: another user's processes are none of
// this person's business. Each is named as the person knows it (its program's
// whole file name from the command line, not the kernel's 15-byte name). A
// process that ends while it is read is skipped. Runs on any thread.
[[nodiscard]] QList<EnergySampling::ProcessTimes> read(const QString &procRoot, uint owner);

// The user id this process runs as, whose processes the list shows.
[[nodiscard]] uint currentUser();

// The kernel's clock ticks per second (USER_HZ).
[[nodiscard]] qint64 ticksPerSecond();

} // namespace ProcessTable
} // namespace brevane
