/*
 * Gives the sound interface's virtual destructor its single out-of-line definition.
 */
#include "platform/sound/system_sounds.h"

namespace brevane {

SystemSounds::~SystemSounds() = default;

} // namespace brevane
