#include "core/cards/triage_mode.h"

namespace brevane {

QString rawValue(TriageMode mode)
{
    switch (mode) {
    case TriageMode::everything:
        return QStringLiteral("everything");
    case TriageMode::triage:
        return QStringLiteral("triage");
    case TriageMode::vipOnly:
        return QStringLiteral("vipOnly");
    case TriageMode::silent:
        return QStringLiteral("silent");
    }
    return QStringLiteral("everything");
}

std::optional<TriageMode> triageModeFromRawValue(QStringView raw)
{
    for (TriageMode mode : kAllTriageModes) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

} // namespace brevane
