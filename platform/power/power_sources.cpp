/*
 * Anchors the abstract battery interface by defining its virtual destructor out of line.
 */
#include "platform/power/power_sources.h"

namespace brevane {

PowerSources::~PowerSources() = default;

} // namespace brevane
