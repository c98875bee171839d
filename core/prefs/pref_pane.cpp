/*
 * Holds the fixed table describing each Preferences pane and answers lookups and sidebar moves
 * from it. The enum's numeric value is the link: it indexes this table and the list of panes
 * alike, so the enum, that list and the table must keep the same order. A pane added or moved in
 * one has to change in all three.
 */
#include "core/prefs/pref_pane.h"

#include <algorithm>

namespace brevane {

namespace {

// The Recent Notifications subtitle counts the history's size.
constexpr std::array<PrefPaneInfo, 10> kInfos = {{
    {u"general", u"General", u"gearshape.fill", u"gray", u"", u"Startup, displays, privacy and updates",
        false, u"GeneralPane"},
    {u"textVIPs", u"Text VIPs", u"message.fill", u"blue", u"",
        u"People whose texts pin to your notch until you dismiss them", true, u"TextVIPsPane"},
    {u"emailVIPs", u"Email VIPs", u"envelope.fill", u"indigo", u"", u"Senders whose email pins to your notch",
        true, u"EmailVIPsPane"},
    {u"widgets", u"Panel", u"square.grid.2x2.fill", u"orange", u"", u"What the notch shows, open and closed",
        false, u"PanelPane"},
    {u"alerts", u"Alerts", u"bell.badge.fill", u"red", u"",
        u"Which cards appear and how they get your attention", false, u"AlertsPane"},
    {u"triage", u"Triage", u"line.3.horizontal.decrease", u"purple", u"",
        u"What gets through, and who decides", false, u"TriagePane"},
    {u"ai", u"AI", u"sparkles", u"teal", u"", u"Reply suggestions from your own model", false, u"AIPane"},
    {u"advanced", u"Advanced", u"terminal.fill", u"brown", u"",
        u"Post to the notch from scripts and coding agents", false, u"AdvancedPane"},
    {u"recent", u"Recent Notifications", u"clock.arrow.circlepath", u"mint", u"Insights",
        u"The last 200 cards, held ones included", true, u"RecentPane"},
    {u"about", u"About", u"info.circle.fill", u"green", u"Brevane", u"Version and credits", false,
        u"AboutPane"},
}};

} // namespace

// The reference points into a constant table that lives as long as the program, so callers may
// keep it. A value outside the table makes at() throw instead of reading past the end.
const PrefPaneInfo &info(PrefPane pane)
{
    return kInfos.at(static_cast<std::size_t>(pane));
}

QString rawValue(PrefPane pane)
{
    return info(pane).rawValue.toString();
}

std::optional<PrefPane> prefPaneFromRawValue(QStringView raw)
{
    // Searches the same table that rawValue reads, so each pane's raw value leads back to that
    // pane.
    for (PrefPane pane : kAllPrefPanes)
        if (info(pane).rawValue == raw)
            return pane;
    return std::nullopt;
}

std::optional<PrefPane> movedSelection(std::optional<PrefPane> current, int step)
{
    const auto last = static_cast<int>(kAllPrefPanes.size()) - 1;
    const int index = static_cast<int>(current.value_or(PrefPane::general));
    // The indexes run from 0 to 9: Down from About gives 10, clamped back to 9, which equals the
    // start and so reports no move. With nothing selected the start is 0, so Down leads to Text
    // VIPs and Up reports no move.
    const int target = std::clamp(index + step, 0, last);
    if (target == index)
        return std::nullopt;
    return kAllPrefPanes.at(static_cast<std::size_t>(target));
}

} // namespace brevane
