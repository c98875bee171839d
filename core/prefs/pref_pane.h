#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace brevane {

// The panes of the Preferences window, in sidebar order.
enum class PrefPane {
    general,
    textVIPs,
    emailVIPs,
    widgets,
    alerts,
    triage,
    ai,
    advanced,
    recent,
    about,
};

inline constexpr std::array<PrefPane, 10> kAllPrefPanes = {PrefPane::general, PrefPane::textVIPs,
    PrefPane::emailVIPs, PrefPane::widgets, PrefPane::alerts, PrefPane::triage, PrefPane::ai,
    PrefPane::advanced, PrefPane::recent, PrefPane::about};

// What the sidebar and the page header show of a pane. The tint is the name of
// one of the desktop's standard colours ("gray", "blue", ...), resolved by the
// views for the current appearance.
struct PrefPaneInfo
{
    QStringView rawValue;
    QStringView title;
    QStringView symbol;
    QStringView tint;
    // The small header drawn above the pane's sidebar row; empty for none.
    QStringView sectionHeader;
    QStringView subtitle;
    // Whether the pane draws its own header above a list instead of sitting in
    // a page with the header and a scrolling form.
    bool ownHeader = false;
    // The pane's page in the QML module ("GeneralPane" is GeneralPane.qml).
    QStringView page;
};

[[nodiscard]] const PrefPaneInfo &info(PrefPane pane);
[[nodiscard]] QString rawValue(PrefPane pane);
// Exactly one of the ten raw values, case-sensitive and untrimmed; anything else is no pane.
[[nodiscard]] std::optional<PrefPane> prefPaneFromRawValue(QStringView raw);

// Where an Up (-1) or Down (+1) move takes the sidebar selection: clamped to the
// list, never wrapping; none when the selection stays (already at that end). An
// empty selection counts as General.
[[nodiscard]] std::optional<PrefPane> movedSelection(std::optional<PrefPane> current, int step);

} // namespace brevane
