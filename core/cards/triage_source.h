#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace brevane {

// Who set the triage mode: an applied Focus filter, or nobody in particular. Shown by
// Preferences; run-time state only, never stored.
enum class TriageSource {
    unset,
    focusFilter,
};

inline constexpr std::array<TriageSource, 2> kAllTriageSources = {
    TriageSource::unset, TriageSource::focusFilter};

// "unset", "focusFilter".
[[nodiscard]] QString rawValue(TriageSource source);
// Exactly the two raw values, case-sensitive and untrimmed; anything else is no source.
[[nodiscard]] std::optional<TriageSource> triageSourceFromRawValue(QStringView raw);

} // namespace brevane
