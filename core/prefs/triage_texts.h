#pragma once

#include "core/cards/triage_mode.h"
#include "core/cards/triage_source.h"

#include <QMap>
#include <QString>

#include <optional>

// The texts of the Triage pane, its mode explorer and the Focus self-check.
namespace brevane::TriageTexts {

// What the mode does, under its title (the title is whatGetsThrough()).
[[nodiscard]] QString modeDescription(TriageMode mode);

// Who set the mode, and where to change it.
[[nodiscard]] QString modeSourceLine(TriageSource source, const std::optional<QString> &focusLabel);

// Whether the explorer shows the live mode: nothing picked, or the live mode picked.
[[nodiscard]] bool showsLiveMode(std::optional<TriageMode> picked, TriageMode live);
// The note under the explorer's preview.
[[nodiscard]] QString explorerNote(std::optional<TriageMode> picked, TriageMode live);

// The subtitle of a Focus's icon row: the person's pick, the guess from the
// name, or the moon for a name nothing matches.
[[nodiscard]] QString focusIconSubtitle(const QString &label, const QMap<QString, QString> &overrides);

// The focus icons after picking `symbol` for `label`; the empty symbol
// ("Automatic") removes the label's pick.
[[nodiscard]] QMap<QString, QString> pickedFocusIcon(
    QMap<QString, QString> overrides, const QString &label, const QString &symbol);

// How to have a Focus drive Brevane on a Linux desktop: the numbered steps
// that bind the two commands, which the copy buttons give, to keyboard
// shortcuts (GNOME and KDE Plasma), in prose without the commands themselves.
[[nodiscard]] QString focusSetupSteps();
// The call that applies a filter, as a shell command (an example Focus): a
// method call, which dbus-send makes only when told (its default is a signal).
[[nodiscard]] QString applyFilterCommand();
// The call that clears the filter, as a shell command.
[[nodiscard]] QString clearFilterCommand();

// A mirror status reporting that the mirror works.
[[nodiscard]] bool mirrorStatusIsOn(const QString &status);

// A row of the mirror's VIP list that cannot match: not blank, but a single word.
[[nodiscard]] bool needsLastName(const QString &name);

} // namespace brevane::TriageTexts
