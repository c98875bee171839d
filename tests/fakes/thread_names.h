#pragma once

#include <QString>

namespace brevane {

// How many threads of this process carry `name` (the kernel keeps the first 15 bytes of a name):
// what a test of a thread made only when needed counts.
[[nodiscard]] int threadsNamed(const QString &name);

} // namespace brevane
