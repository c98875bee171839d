#pragma once

#include "core/cards/triage_mode.h"
#include "core/surface/open_mode.h"

#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>

namespace brevane::StatusTexts {

// What the status item says about the triage mode and the Focus that set it. It never shows a count
// of held cards: those are summed up once, by the "You're back" card, when the quiet period ends.
// Pure.

// Who set the mode, as far as the status item cares.
struct ModeState
{
    TriageMode mode = TriageMode::everything;
    // True when the Focus filter set the mode (rather than Preferences or nobody).
    bool setByFocusFilter = false;
    std::optional<QString> focusLabel;
};

// The menu-bar icon style setting ("signal", "dot", "hidden").
inline constexpr QStringView iconSignal = u"signal";
inline constexpr QStringView iconDot = u"dot";
inline constexpr QStringView iconHidden = u"hidden";

[[nodiscard]] QString modeText(TriageMode mode);
// "Work Focus", or "a desktop Focus" for an unnamed one; none unless the Focus filter set the mode.
[[nodiscard]] std::optional<QString> focusDisplayName(const ModeState &state);
// The first, disabled line of the menu.
[[nodiscard]] QString focusStatusTitle(const ModeState &state);
[[nodiscard]] QString toolTip(const ModeState &state);
// "Brevane " and the version, "dev" when the build has none.
[[nodiscard]] QString versionTitle(const QString &version);

// The icon the status item shows: a symbol name and what it says to a screen reader.
struct Image
{
    QString symbol;
    QString description;
    // When the symbol cannot be drawn, try this one with the same description (empty: nothing).
    QString fallbackSymbol;
    bool operator==(const Image &) const = default;
};
// The symbol name of the application's own icon.
inline constexpr QStringView ownIconSymbol = u"MenuBarIcon";
[[nodiscard]] Image image(
    const ModeState &state, const QMap<QString, QString> &focusIcons, const QString &menuBarIcon);

// The message of the "Brevane restarted" card; the build's public page is where to report it, and a
// build without one names no address.
[[nodiscard]] QString restartedMessage(const QString &website);

// The message of the "You're back" card after `held` cards were held while quiet.
[[nodiscard]] QString backMessage(int held);

// Where Brevane is on a desktop that shows no tray icons: the card said once, and the log line.
// The panel opens as the open mode says: on a click in "click" mode, else when the pointer comes.
inline constexpr QStringView wayInTitle = u"Brevane is running";
[[nodiscard]] QString wayInMessage(OpenMode openMode);
[[nodiscard]] QString wayInLogLine(OpenMode openMode);

} // namespace brevane::StatusTexts
