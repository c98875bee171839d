/*
 * Appends each warning to a list in call order, repeats included.
 */
#include "tests/fakes/recording_alerts.h"

namespace brevane {

void RecordingAlerts::showWarning(const QString &message, const QString &informative)
{
    m_alerts.append({message, informative});
}

} // namespace brevane
