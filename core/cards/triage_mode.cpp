/*
 * Turns triage modes into their stored strings and back, and into the sentence shown to the user.
 * The strings are spelled only in `rawValue`; the reverse lookup compares against it.
 */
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
    // Reached only by a value outside the enumeration, which then reads as the mode that holds
    // nothing.
    return QStringLiteral("everything");
}

std::optional<TriageMode> triageModeFromRawValue(QStringView raw)
{
    // A mode left out of this array could be written but not read back.
    for (TriageMode mode : kAllTriageModes) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

QString whatGetsThrough(TriageMode mode)
{
    switch (mode) {
    case TriageMode::everything:
        break;
    case TriageMode::triage:
        return QStringLiteral("VIPs, codes, and anything urgent");
    case TriageMode::vipOnly:
        return QStringLiteral("VIPs and codes only");
    case TriageMode::silent:
        return QStringLiteral("Nothing gets through");
    }
    return QStringLiteral("Everything gets through");
}

} // namespace brevane
