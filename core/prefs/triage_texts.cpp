/*
 * Supplies the Triage pane's wording and the small decisions behind it, all worked out from the
 * arguments. Icon picks are looked up and changed under the same normalised key, so a pick made
 * for a label is found again by its subtitle. The two shell commands share one prefix, and the
 * setup steps describe the arguments that the apply command ends with.
 */
#include "core/prefs/triage_texts.h"

#include "core/base/horizontal_whitespace.h"
#include "core/cards/focus_glyph.h"
#include "core/messages/notification_mirror_policy.h"

namespace brevane::TriageTexts {

using namespace Qt::StringLiterals;

namespace {

// Ends with the interface name and its dot, so a method name must follow directly, with no space
// between.
constexpr QStringView kFilterCall =
    u"dbus-send --session --type=method_call --dest=com.brevane.FocusFilter /com/brevane/FocusFilter "
    u"com.brevane.FocusFilter1.";

} // namespace

QString modeDescription(TriageMode mode)
{
    switch (mode) {
    case TriageMode::everything:
        // Shares the text after the switch, which also answers for a value outside the enum.
        break;
    case TriageMode::triage:
        return u"VIP texts, verification codes, and urgent messages pierce. Email and automation posts are "
               u"held "
               u"and counted until you're back."_s;
    case TriageMode::vipOnly:
        return u"Your people and your codes only. An urgent text from someone you haven't saved waits with "
               u"everything else."_s;
    case TriageMode::silent:
        return u"Nothing pierces, including VIPs. Everything is counted and waiting when you come back. Pair "
               u"this one with Sleep."_s;
    }
    return u"Nothing is held. Brevane surfaces what it normally would."_s;
}

QString modeSourceLine(TriageSource source, const std::optional<QString> &focusLabel)
{
    // The label matters only when a Focus filter set the mode; for any other source it is ignored.
    if (source != TriageSource::focusFilter)
        return u"No Focus is driving Brevane yet. Set one up below and Brevane follows it from then on."_s;
    // The name as stored, surrounding blanks included.
    const QString who = FocusGlyph::isUnnamed(focusLabel)
        ? u"one of your Focus modes"_s
        : u"your \u201C"_s + *focusLabel + u"\u201D Focus"_s;
    // The label is dereferenced above only when isUnnamed says no, so that function must answer
    // yes for a missing label.
    return u"Set by "_s + who
        + u". Change it on that Focus's Brevane filter, in the desktop setting or script that applies it."_s;
}

bool showsLiveMode(std::optional<TriageMode> picked, TriageMode live)
{
    // Picking the mode that is already live counts as no preview, so the note says it is what
    // Brevane is doing now.
    return !picked || *picked == live;
}

QString explorerNote(std::optional<TriageMode> picked, TriageMode live)
{
    return showsLiveMode(picked, live) ? u"This is what Brevane is doing right now."_s
                                       : u"Preview only. Nothing here changes what Brevane is doing."_s;
}

QString focusIconSubtitle(const QString &label, const QMap<QString, QString> &overrides)
{
    // A missing key reads as an empty string, so no entry and an empty entry both fall through to
    // the guess from the name.
    if (!overrides.value(FocusGlyph::key(label)).isEmpty())
        return u"Your pick"_s;
    if (FocusGlyph::defaultSymbol(label) != FocusGlyph::fallback)
        return u"Automatic, from the name"_s;
    return u"Automatic: not a built-in Focus name, so the moon"_s;
}

// The map is taken by value, so the caller's own copy stays as it was and the change takes effect
// only once the returned map is stored.
QMap<QString, QString> pickedFocusIcon(
    QMap<QString, QString> overrides, const QString &label, const QString &symbol)
{
    const QString key = FocusGlyph::key(label);
    // Removing the entry, rather than storing an empty one, keeps the map down to actual picks.
    if (symbol.isEmpty())
        overrides.remove(key);
    else
        overrides.insert(key, symbol);
    return overrides;
}

QString applyFilterCommand()
{
    // The mode and the Focus name must stay the last two words, in this order, because the setup
    // steps tell the reader to change them there.
    return kFilterCall.toString() + u"Apply string:vipOnly string:Work"_s;
}

QString clearFilterCommand()
{
    return kFilterCall.toString() + u"Clear"_s;
}

QString focusSetupSteps()
{
    // One string per paragraph, joined by line breaks with none at the end. The button names and
    // the four mode words are repeated here by hand, so renaming one means changing this text too.
    return QStringList {
        u"Linux desktops have no Focus setting for Brevane to join, so a keyboard shortcut (or a script of "
        u"yours) tells it when a Focus starts and ends. Once per Focus:"_s,
        u"1. Press Copy Focus Command. The command ends with what Brevane lets through (everything, "
        u"triage, vipOnly or silent) and the Focus's name: change those two words to suit, for example to "
        u"silent Sleep."_s,
        u"2. Bind it to a keyboard shortcut. GNOME: Settings \u203A Keyboard \u203A View and Customize "
        u"Shortcuts \u203A Custom Shortcuts, then +. KDE Plasma: System Settings \u203A Shortcuts \u203A "
        u"Add New \u203A Command or Script."_s,
        u"3. Press Copy End Command and bind it to a second shortcut: it ends the Focus, and everything "
        u"that waited comes back."_s,
        u"4. Repeat for each Focus you use: a shortcut made for Work does nothing for Sleep."_s,
    }
        .join(u'\n');
}

bool mirrorStatusIsOn(const QString &status)
{
    // A case-sensitive match on the start alone, so the status may carry further detail after
    // "On".
    return status.startsWith(u"On");
}

bool needsLastName(const QString &name)
{
    // A blank row is not flagged, so one just added shows no complaint before a name is typed.
    return !HorizontalWhitespace::trimmed(name).isEmpty() && !NotificationMirrorPolicy::isFullName(name);
}

} // namespace brevane::TriageTexts
