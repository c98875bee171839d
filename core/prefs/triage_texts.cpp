#include "core/prefs/triage_texts.h"

#include "core/base/horizontal_whitespace.h"
#include "core/cards/focus_glyph.h"
#include "core/messages/notification_mirror_policy.h"

namespace brevane::TriageTexts {

using namespace Qt::StringLiterals;

namespace {

constexpr QStringView kFilterCall =
    u"dbus-send --session --dest=com.brevane.FocusFilter /com/brevane/FocusFilter "
    u"com.brevane.FocusFilter1.";

} // namespace

QString modeDescription(TriageMode mode)
{
    switch (mode) {
    case TriageMode::everything:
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
    if (source != TriageSource::focusFilter)
        return u"No Focus is driving Brevane yet. Set one up below and Brevane follows it from then on."_s;
    // The name as stored, surrounding blanks included.
    const QString who = FocusGlyph::isUnnamed(focusLabel)
        ? u"one of your Focus modes"_s
        : u"your \u201C"_s + *focusLabel + u"\u201D Focus"_s;
    return u"Set by "_s + who
        + u". Change it on that Focus's Brevane filter, in the desktop setting or script that applies it."_s;
}

bool showsLiveMode(std::optional<TriageMode> picked, TriageMode live)
{
    return !picked || *picked == live;
}

QString explorerNote(std::optional<TriageMode> picked, TriageMode live)
{
    return showsLiveMode(picked, live) ? u"This is what Brevane is doing right now."_s
                                       : u"Preview only. Nothing here changes what Brevane is doing."_s;
}

QString focusIconSubtitle(const QString &label, const QMap<QString, QString> &overrides)
{
    if (!overrides.value(FocusGlyph::key(label)).isEmpty())
        return u"Your pick"_s;
    if (FocusGlyph::defaultSymbol(label) != FocusGlyph::fallback)
        return u"Automatic, from the name"_s;
    return u"Automatic: not a built-in Focus name, so the moon"_s;
}

QMap<QString, QString> pickedFocusIcon(
    QMap<QString, QString> overrides, const QString &label, const QString &symbol)
{
    const QString key = FocusGlyph::key(label);
    if (symbol.isEmpty())
        overrides.remove(key);
    else
        overrides.insert(key, symbol);
    return overrides;
}

QString applyFilterCommand()
{
    return kFilterCall.toString() + u"Apply string:vipOnly string:Work"_s;
}

QString clearFilterCommand()
{
    return kFilterCall.toString() + u"Clear"_s;
}

QString focusSetupSteps()
{
    return QStringList {
        u"Brevane can switch itself when you turn on a Focus. Set it up once per Focus:"_s,
        u"1. Open the setting or script your desktop runs when a Focus (do not disturb) turns on."_s,
        u"2. Pick a Focus, for example Work."_s,
        u"3. Have it apply the Brevane filter: "_s + applyFilterCommand(),
        u"4. Pick what Brevane should let through (everything, triage, vipOnly or silent), and name the "
        u"Focus "
        u"so Brevane can tell your modes apart."_s,
        u"5. Repeat for each Focus you use: a filter added to Work does nothing for Sleep."_s,
        QString(),
        u"After that, turning on that Focus switches Brevane, and turning it off with "_s
            + clearFilterCommand() + u" brings you back."_s,
    }
        .join(u'\n');
}

bool mirrorStatusIsOn(const QString &status)
{
    return status.startsWith(u"On");
}

bool needsLastName(const QString &name)
{
    return !HorizontalWhitespace::trimmed(name).isEmpty() && !NotificationMirrorPolicy::isFullName(name);
}

} // namespace brevane::TriageTexts
