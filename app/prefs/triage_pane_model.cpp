/*
 * Turns the stored triage settings into texts and row lists that the pane's QML can show. Reads go
 * to the settings on request and nothing is copied here, so the forwarded change signals are what
 * make the pane ask again. An icon pick goes the other way: it is written to the settings, and the
 * rows follow from their signal. The mode helpers take raw strings from QML and turn them into
 * modes before looking up a text.
 */
#include "app/prefs/triage_pane_model.h"

#include "app/cards/settings_model.h"
#include "app/prefs/mirror_vip_editor.h"
#include "core/cards/focus_glyph.h"
#include "core/prefs/triage_texts.h"
#include "platform/defaults/user_defaults.h"
#include "platform/desktop/clipboard.h"

namespace brevane {

using namespace Qt::StringLiterals;

TriagePaneModel::TriagePaneModel(
    SettingsModel &settings, UserDefaults &defaults, Clipboard &clipboard, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_defaults(defaults)
    , m_clipboard(clipboard)
    , m_mirrorEditor(std::make_unique<MirrorVipEditor>(settings))
{
    // The source line is made from both the mode source and the Focus label, so a change of either
    // has to announce it.
    connect(&settings, &SettingsModel::modeSourceChanged, this, &TriagePaneModel::sourceChanged);
    connect(&settings, &SettingsModel::focusLabelChanged, this, &TriagePaneModel::sourceChanged);
    // A row needs the label as well as the picks: a new label adds a row, and a new pick alters a
    // row's subtitle and symbol.
    connect(&settings, &SettingsModel::knownFocusLabelsChanged, this, &TriagePaneModel::iconRowsChanged);
    connect(&settings, &SettingsModel::focusIconsChanged, this, &TriagePaneModel::iconRowsChanged);
}

// Defined here, where MirrorVipEditor is a complete type, because the unique_ptr must be able to
// delete it.
TriagePaneModel::~TriagePaneModel() = default;

QString TriagePaneModel::modeSourceLine() const
{
    return TriageTexts::modeSourceLine(m_settings.modeSource(), m_settings.focusLabel());
}

QVariantList TriagePaneModel::iconRows() const
{
    // Taken once, so the subtitles and picks of all rows come from the same state of the
    // dictionary.
    const QMap<QString, QString> icons = m_settings.focusIcons();
    QVariantList rows;
    for (const QString &label : m_settings.knownFocusLabels()) {
        // Picks are looked up by FocusGlyph::key(label), not by the label itself. A label without
        // an entry yields an empty `pick`, which the picker reads as automatic. The keys of this
        // map are the names QML uses, so renaming one here breaks the delegate without a compile
        // error.
        rows.append(QVariantMap {
            {u"label"_s, label},
            {u"subtitle"_s, TriageTexts::focusIconSubtitle(label, icons)},
            {u"pick"_s, icons.value(FocusGlyph::key(label))},
            {u"automaticSymbol"_s, FocusGlyph::defaultSymbol(label)},
            {u"accessibleLabel"_s, u"Icon for "_s + label},
        });
    }
    return rows;
}

QVariantList TriagePaneModel::iconChoices()
{
    QVariantList choices;
    for (const FocusGlyph::Choice &choice : FocusGlyph::choices())
        choices.append(QVariantMap {{u"symbol"_s, choice.symbol}, {u"name"_s, choice.name}});
    return choices;
}

QVariantList TriagePaneModel::modes()
{
    QVariantList modes;
    for (TriageMode mode : kAllTriageModes)
        modes.append(QVariantMap {
            {u"value"_s, rawValue(mode)},
            {u"title"_s, whatGetsThrough(mode)},
            {u"description"_s, TriageTexts::modeDescription(mode)},
        });
    return modes;
}

QString TriagePaneModel::focusSetupSteps()
{
    return TriageTexts::focusSetupSteps();
}

QString TriagePaneModel::modeTitle(const QString &mode)
{
    // An unrecognised raw value gives no mode, and the caller gets an empty string rather than the
    // text of some default mode.
    const std::optional<TriageMode> known = triageModeFromRawValue(mode);
    return known ? whatGetsThrough(*known) : QString();
}

QString TriagePaneModel::modeDescription(const QString &mode)
{
    const std::optional<TriageMode> known = triageModeFromRawValue(mode);
    return known ? TriageTexts::modeDescription(*known) : QString();
}

QString TriagePaneModel::explorerNote(const QString &picked, const QString &live)
{
    // The two arguments treat an unknown value differently: `picked` stays without a mode, so the
    // note can tell that nothing is picked, while `live` falls back to `everything`, since some
    // mode is always in force.
    return TriageTexts::explorerNote(
        triageModeFromRawValue(picked), triageModeFromRawValue(live).value_or(TriageMode::everything));
}

bool TriagePaneModel::mirrorStatusIsOn(const QString &status)
{
    return TriageTexts::mirrorStatusIsOn(status);
}

bool TriagePaneModel::hasUsedFocusFilter() const
{
    return m_defaults.boolValue(u"hasUsedFocusFilter"_s);
}

// Works on the whole dictionary: the current one is read, changed for this label and written back,
// leaving the update of the rows to focusIconsChanged.
void TriagePaneModel::setFocusIcon(const QString &label, const QString &symbol)
{
    // The settings store the whole dictionary under "focusIcons".
    m_settings.setFocusIcons(TriageTexts::pickedFocusIcon(m_settings.focusIcons(), label, symbol));
}

void TriagePaneModel::copyFocusCommand()
{
    m_clipboard.setText(TriageTexts::applyFilterCommand());
}

void TriagePaneModel::copyEndFocusCommand()
{
    m_clipboard.setText(TriageTexts::clearFilterCommand());
}

} // namespace brevane
