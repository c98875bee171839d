#pragma once

#include "app/base/feature.h"

namespace brevane {

// The mail area. Its IMAP and Gmail watchers are not built yet; they will
// start at "startEngines" and stop at termination, as steps of this feature.
class MailFeature final : public Feature
{ };

} // namespace brevane
