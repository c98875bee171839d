/*
 * Gives the Focus filter's modes their raw strings and display texts, and converts them to the
 * application's own modes. The conversion goes by string, so both `rawValue` functions must spell
 * each case alike.
 */
#include "core/cards/triage_mode_app_enum.h"

namespace brevane {

QString rawValue(TriageModeAppEnum mode)
{
    switch (mode) {
    case TriageModeAppEnum::everything:
        return QStringLiteral("everything");
    case TriageModeAppEnum::triage:
        return QStringLiteral("triage");
    case TriageModeAppEnum::vipOnly:
        return QStringLiteral("vipOnly");
    case TriageModeAppEnum::silent:
        return QStringLiteral("silent");
    }
    return QStringLiteral("everything");
}

std::optional<TriageModeAppEnum> triageModeAppEnumFromRawValue(QStringView raw)
{
    // Goes through `rawValue`, so the spelling is kept in one place for both directions.
    for (TriageModeAppEnum mode : kAllTriageModeAppEnums) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

// `vipOnly` becomes "vipOnly" and then TriageMode::vipOnly. Should the spellings ever differ, the
// fallback is `everything`, which holds no cards back.
TriageMode toTriageMode(TriageModeAppEnum mode)
{
    // Both enumerations share their raw values; going through them keeps the two from drifting.
    return triageModeFromRawValue(rawValue(mode)).value_or(TriageMode::everything);
}

// The titles repeat those of `whatGetsThrough` in triage_mode.cpp word for word; a change to one
// needs the other.
CaseDisplayRepresentation caseDisplayRepresentation(TriageModeAppEnum mode)
{
    switch (mode) {
    case TriageModeAppEnum::everything:
        return {QStringLiteral("Everything gets through"),
            QStringLiteral("Nothing is held. Brevane behaves as it normally does.")};
    case TriageModeAppEnum::triage:
        return {QStringLiteral("VIPs, codes, and anything urgent"),
            QStringLiteral("Email and automation posts wait, counted, until you're back.")};
    case TriageModeAppEnum::vipOnly:
        return {QStringLiteral("VIPs and codes only"),
            QStringLiteral("An urgent text from someone you haven't saved waits with everything else.")};
    case TriageModeAppEnum::silent:
        return {QStringLiteral("Nothing gets through"),
            QStringLiteral("Even VIPs are held and counted. Pair this one with Sleep.")};
    }
    // Only a value outside the enumeration gets here, and its title and subtitle are empty.
    return {};
}

} // namespace brevane
