#pragma once

#include "core/cards/triage_mode.h"
#include "core/cards/triage_source.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// What the first row of the expanded panel says: the triage tile's texts, the
// battery tile's symbol and texts, and which dropped URLs go to the shelf.
namespace brevane::TilesRow {

// What gets through in `mode`, as the triage tile names it.
[[nodiscard]] QString modeText(TriageMode mode);

// The Focus that set the mode, when a named Focus filter did; none otherwise
// (a mode set by hand, or a Focus without a real name).
[[nodiscard]] std::optional<QString> focusName(TriageSource source, const std::optional<QString> &focusLabel);

// The Focus name as the detailed tile shows it after the mode: a middle dot,
// a space and the name.
[[nodiscard]] QString focusSuffix(const QString &focusName);

// What a screen reader says of the triage tile, whatever its detail.
[[nodiscard]] QString triageAccessibilityLabel(TriageMode mode, const std::optional<QString> &focusName);

// The battery symbol: the bolt while charging, otherwise the nearest quarter.
[[nodiscard]] QString batterySymbol(qint64 percent, bool charging);
[[nodiscard]] QString batteryText(qint64 percent);
[[nodiscard]] QString batteryAccessibilityLabel(qint64 percent, bool charging);

// The file URLs among dropped URLs, in the order they came. Web links and
// anything else that is not a local file are left out.
[[nodiscard]] QList<QUrl> fileUrls(const QList<QUrl> &dropped);

} // namespace brevane::TilesRow
