#pragma once

#include <QString>
#include <QStringList>

// A Focus's name is a short name a person gives it ("Work", "Sleep"), but it arrives from any program on
// the session bus and is kept in the settings for good, so both its length and how many names are kept
// are bounded. Pure; callable from any thread.
namespace brevane::FocusLabel {

// Characters as a person sees them (grapheme clusters): several times any name a person types for a
// Focus.
inline constexpr qsizetype maxLength = 64;
// Names remembered for Preferences: far more Focuses than anyone sets up.
inline constexpr qsizetype maxKnown = 32;

// At most maxLength characters.
[[nodiscard]] bool isAcceptable(const QString &label);

// `known` without the names that are not acceptable, and of the rest the last (most recently added)
// maxKnown, in their order.
[[nodiscard]] QStringList bounded(const QStringList &known);

} // namespace brevane::FocusLabel
