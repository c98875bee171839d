/*
 * Converts a triage source to its raw string and back; the reverse lookup tries each listed source
 * against `rawValue`, so a new source must join kAllTriageSources too.
 */
#include "core/cards/triage_source.h"

namespace brevane {

QString rawValue(TriageSource source)
{
    switch (source) {
    case TriageSource::unset:
        return QStringLiteral("unset");
    case TriageSource::focusFilter:
        return QStringLiteral("focusFilter");
    }
    return QStringLiteral("unset");
}

std::optional<TriageSource> triageSourceFromRawValue(QStringView raw)
{
    for (TriageSource source : kAllTriageSources) {
        if (raw == rawValue(source))
            return source;
    }
    return std::nullopt;
}

} // namespace brevane
