#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The decisions and texts of the General pane.
namespace brevane::GeneralTexts {

// Whether the peek toggle applies to the stored opening: "click", or "delay"
// with a pause long enough to peek while waiting.
[[nodiscard]] bool peekApplies(const QString &openMode, double hoverDelay);
// The help under the opening picker for the stored opening.
[[nodiscard]] QString openModeHelp(const QString &openMode, double hoverDelay);
// The pause as the value text shows it, clamped ("0.25 s").
[[nodiscard]] QString delayValueText(double hoverDelay);
// The pause as accessibility reads it, as stored ("0.25 seconds").
[[nodiscard]] QString delayAccessibleValue(double hoverDelay);

// "Brevane <version> · not checked yet" (the version as VersionText::versionString gives it), or "· last
// checked" and how long ago.
[[nodiscard]] QString updateStatusLine(
    const QString &version, const std::optional<QDateTime> &lastCheck, const QDateTime &now);

// "Brevane <version> · updates come through your package manager": the line
// where no update service answers, so no check ever happens or is claimed.
[[nodiscard]] QString packageManagedStatusLine(const QString &version);

// The label of a display's style picker: its name, and " (notch)" when it has one.
[[nodiscard]] QString displayLabel(const QString &name, bool hasNotch);

// The note under "Remember recent notifications", counting the history's size.
[[nodiscard]] QString keepHistoryNote(int limit);

} // namespace brevane::GeneralTexts
