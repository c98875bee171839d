/*
 * Defines the recording shelf's destructor out of line, with default behaviour.
 */
#include "tests/fakes/recording_panel_models.h"

namespace brevane {

RecordingShelf::~RecordingShelf() = default;

} // namespace brevane
