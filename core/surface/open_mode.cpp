/*
 * Converts an open mode to its stored form and back, the reverse lookup going through rawValue()
 * so that the two cannot drift apart.
 */
#include "core/surface/open_mode.h"

namespace brevane {

QString rawValue(OpenMode mode)
{
    switch (mode) {
    case OpenMode::hover:
        return QStringLiteral("hover");
    case OpenMode::delay:
        return QStringLiteral("delay");
    case OpenMode::click:
        return QStringLiteral("click");
    }
    // Reached only by a value outside the three enumerators.
    return QStringLiteral("hover");
}

std::optional<OpenMode> openModeFromRawValue(QStringView raw)
{
    for (OpenMode mode : kAllOpenModes) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

} // namespace brevane
