#include "platform/instances/running_copies.h"

namespace brevane {

RunningCopy::~RunningCopy() = default;

RunningCopies::RunningCopies(QObject *parent)
    : QObject(parent)
{ }

RunningCopies::~RunningCopies() = default;

} // namespace brevane
