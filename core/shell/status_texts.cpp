/*
 * Turns a triage mode and its Focus into the words and icon of a status item. focusDisplayName()
 * decides whether a Focus may be named, and focusStatusTitle(), toolTip() and image() build on its
 * answer, each with its own substitute when there is none. The way-in texts share openThePanel(),
 * so card and log line give the same instruction for an open mode.
 */
#include "core/shell/status_texts.h"

#include "core/cards/focus_glyph.h"

namespace brevane::StatusTexts {

using namespace Qt::StringLiterals;

QString modeText(TriageMode mode)
{
    return whatGetsThrough(mode);
}

std::optional<QString> focusDisplayName(const ModeState &state)
{
    if (!state.setByFocusFilter)
        return std::nullopt;
    // A missing label and an empty one take the same path. Only the label is lowered, so
    // unnamedLabel has to be lower case itself to match.
    const QString label = state.focusLabel.value_or(QString());
    if (!label.isEmpty() && label.toLower() != FocusGlyph::unnamedLabel)
        return label + u" Focus"_s;
    // The Focus is whatever the desktop or a script applied the filter for.
    return u"a desktop Focus"_s;
}

QString focusStatusTitle(const ModeState &state)
{
    const std::optional<QString> name = focusDisplayName(state);
    return name ? modeText(state.mode) + u" · "_s + *name : modeText(state.mode);
}

QString toolTip(const ModeState &state)
{
    // The bare name needs both conditions; otherwise the mode is spelled out, with the Focus in
    // brackets only if the filter set it.
    if (state.mode == TriageMode::everything && FocusGlyph::isUnnamed(state.focusLabel))
        return u"Brevane"_s;
    if (const std::optional<QString> name = focusDisplayName(state))
        return modeText(state.mode) + u" ("_s + *name + u")"_s;
    return modeText(state.mode);
}

QString versionTitle(const QString &version)
{
    return u"Brevane "_s + (version.isEmpty() ? u"dev"_s : version);
}

Image image(const ModeState &state, const QMap<QString, QString> &focusIcons, const QString &menuBarIcon)
{
    // Asked before the icon style, so a Focus symbol replaces even the dot.
    if (const std::optional<QString> symbol =
            FocusGlyph::menuBarSymbol(state.mode, state.focusLabel, focusIcons)) {
        // The symbol lookup is not told who set the mode, so it can succeed where
        // focusDisplayName() gives none; the description then says "a Focus".
        const QString name = focusDisplayName(state).value_or(u"a Focus"_s);
        return {*symbol, u"Brevane: "_s + name + u" is on"_s, FocusGlyph::fallback.toString()};
    }
    if (menuBarIcon == iconDot)
        return {u"circle.fill"_s, u"Brevane"_s, {}};
    // Every other style ends here, iconHidden and unknown values included: hiding the icon is not
    // done by this function.
    return {ownIconSymbol.toString(), u"Brevane"_s, u"dot.radiowaves.up.forward"_s};
}

namespace {

QString openThePanel(OpenMode openMode)
{
    return openMode == OpenMode::click ? u"click the top centre of the screen"_s
                                       : u"move the pointer to the top centre of the screen"_s;
}

} // namespace

QString wayInMessage(OpenMode openMode)
{
    return u"This desktop shows no tray icons. To open the panel, "_s + openThePanel(openMode)
        + u"; its gear opens Preferences. You can also run xdg-open brevane://preferences, or xdg-open "
          u"brevane://history for recent notifications."_s;
}

QString wayInLogLine(OpenMode openMode)
{
    return u"Brevane: no tray on this desktop shows status icons; to reach Brevane, "_s
        + openThePanel(openMode)
        + u" (the panel's gear opens Preferences), or run xdg-open brevane://preferences or xdg-open "
          u"brevane://history"_s;
}

QString restartedMessage(const QString &website)
{
    const QString message = u"It quit unexpectedly and is running again. Nothing was lost."_s;
    return website.isEmpty() ? message
                             : message + u" If this keeps happening, let me know at "_s + website + u"."_s;
}

QString backMessage(int held)
{
    // Only 1 drops the "s": 0 and 2 give "0 notifications" and "2 notifications".
    return QString::number(held) + u" notification"_s + (held == 1 ? u""_s : u"s"_s)
        + u" held while you were focused."_s;
}

} // namespace brevane::StatusTexts
