/*
 * Maps each surface style to its stored string and back; reading compares against the writer's own
 * output, so both directions share one spelling.
 */
#include "core/surface/surface_style.h"

namespace brevane {

QString rawValue(SurfaceStyle style)
{
    switch (style) {
    case SurfaceStyle::quiet:
        return QStringLiteral("quiet");
    case SurfaceStyle::tab:
        return QStringLiteral("tab");
    case SurfaceStyle::off:
        return QStringLiteral("off");
    }
    // Reached only by a value outside the enum.
    return QStringLiteral("tab");
}

std::optional<SurfaceStyle> surfaceStyleFromRawValue(QStringView raw)
{
    for (SurfaceStyle style : kAllSurfaceStyles) {
        if (raw == rawValue(style))
            return style;
    }
    return std::nullopt;
}

} // namespace brevane
