#pragma once

#include "core/cards/triage_mode.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace brevane {

// The triage modes as the Focus filter offers them to the desktop: the same four cases and raw
// values as TriageMode, with the titles a person picks from.
enum class TriageModeAppEnum {
    everything,
    triage,
    vipOnly,
    silent,
};

inline constexpr std::array<TriageModeAppEnum, 4> kAllTriageModeAppEnums = {TriageModeAppEnum::everything,
    TriageModeAppEnum::triage, TriageModeAppEnum::vipOnly, TriageModeAppEnum::silent};

// What a list of these modes is called.
inline constexpr QStringView kTriageModeAppEnumTypeDisplayName = u"Brevane filter";

// How one case is shown: a title and a line under it.
struct CaseDisplayRepresentation
{
    QString title;
    QString subtitle;
    bool operator==(const CaseDisplayRepresentation &) const = default;
};

// "everything", "triage", "vipOnly", "silent": the same as TriageMode's.
[[nodiscard]] QString rawValue(TriageModeAppEnum mode);
// Exactly the four raw values, case-sensitive and untrimmed; anything else is no mode.
[[nodiscard]] std::optional<TriageModeAppEnum> triageModeAppEnumFromRawValue(QStringView raw);
// The mode with the same raw value.
[[nodiscard]] TriageMode toTriageMode(TriageModeAppEnum mode);
[[nodiscard]] CaseDisplayRepresentation caseDisplayRepresentation(TriageModeAppEnum mode);

} // namespace brevane
