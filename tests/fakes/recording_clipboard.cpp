/*
 * Installs a fresh recorder for one scope; the end of the scope sets null, not the earlier
 * clipboard.
 */
#include "tests/fakes/recording_clipboard.h"

namespace brevane {

RecordingClipboard::Installed::Installed()
    : m_clipboard(std::make_shared<RecordingClipboard>())
{
    setClipboard(m_clipboard);
}

RecordingClipboard::Installed::~Installed()
{
    setClipboard(nullptr);
}

} // namespace brevane
