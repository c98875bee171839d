/*
 * Defines the interface's only non-pure virtual, which anchors its vtable here.
 */
#include "platform/audio/sound_server.h"

namespace brevane {

SoundServer::~SoundServer() = default;

} // namespace brevane
