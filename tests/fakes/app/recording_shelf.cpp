/*
 * Defines the recording shelf's destructor out of line, with default behaviour.
 */
#include "tests/fakes/app/recording_shelf.h"

namespace brevane {

RecordingShelf::~RecordingShelf() = default;

} // namespace brevane
