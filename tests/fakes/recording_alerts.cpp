#include "tests/fakes/recording_alerts.h"

namespace brevane {

void RecordingAlerts::showWarning(const QString &message, const QString &informative)
{
    m_alerts.append({message, informative});
}

RecordingAlerts::Installed::Installed()
    : m_alerts(std::make_shared<RecordingAlerts>())
{
    setUserAlerts(m_alerts);
}

RecordingAlerts::Installed::~Installed()
{
    setUserAlerts(nullptr);
}

} // namespace brevane
