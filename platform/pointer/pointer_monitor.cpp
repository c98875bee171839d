#include "platform/pointer/pointer_monitor.h"

namespace brevane {

PointerMonitor::PointerMonitor(QObject *parent)
    : QObject(parent)
{ }

PointerMonitor::~PointerMonitor() = default;

} // namespace brevane
