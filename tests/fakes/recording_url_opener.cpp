/*
 * Records each URL handed to openAllowed() and answers with the preset result.
 */
#include "tests/fakes/recording_url_opener.h"

namespace brevane {

bool RecordingUrlOpener::openAllowed(const QUrl &url)
{
    m_opened.append(url);
    return m_result;
}

} // namespace brevane
