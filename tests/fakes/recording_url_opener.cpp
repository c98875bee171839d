#include "tests/fakes/recording_url_opener.h"

namespace brevane {

bool RecordingUrlOpener::openAllowed(const QUrl &url)
{
    m_opened.append(url);
    return m_result;
}

RecordingUrlOpener::Installed::Installed()
    : m_opener(std::make_shared<RecordingUrlOpener>())
{
    setUrlOpener(m_opener);
}

RecordingUrlOpener::Installed::~Installed()
{
    setUrlOpener(nullptr);
}

} // namespace brevane
