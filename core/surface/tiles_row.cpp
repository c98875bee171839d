/*
 * Builds the texts, symbols and file list for the panel's first row from plain values, keeping no
 * state. The triage label expects a Focus name already filtered by focusName, since it appends
 * whatever name it is given.
 */
#include "core/surface/tiles_row.h"

#include "core/cards/focus_glyph.h"

namespace brevane::TilesRow {

using namespace Qt::StringLiterals;

QString modeText(TriageMode mode)
{
    return whatGetsThrough(mode);
}

std::optional<QString> focusName(TriageSource source, const std::optional<QString> &focusLabel)
{
    // Both conditions must hold: a label left over from another source is ignored, even when it is
    // a real name.
    if (source != TriageSource::focusFilter || FocusGlyph::isUnnamed(focusLabel))
        return std::nullopt;
    return focusLabel;
}

QString focusSuffix(const QString &focusName)
{
    return u"\u00B7 "_s + focusName;
}

QString triageAccessibilityLabel(TriageMode mode, const std::optional<QString> &focusName)
{
    QString label = u"What gets through: "_s + modeText(mode);
    if (focusName)
        label += u", set by your "_s + *focusName + u" Focus"_s;
    return label;
}

QString batterySymbol(qint64 percent, bool charging)
{
    if (charging)
        return u"battery.100.bolt"_s;
    // Cuts sit halfway between quarters, so 12 gives battery.0 and 13 gives battery.25. Values
    // below 0 or above 100 land on the end symbols.
    if (percent <= 12)
        return u"battery.0"_s;
    if (percent <= 37)
        return u"battery.25"_s;
    if (percent <= 62)
        return u"battery.50"_s;
    if (percent <= 87)
        return u"battery.75"_s;
    return u"battery.100"_s;
}

QString batteryText(qint64 percent)
{
    return QString::number(percent) + u'%';
}

QString batteryAccessibilityLabel(qint64 percent, bool charging)
{
    QString label = u"Battery "_s + QString::number(percent) + u" percent"_s;
    if (charging)
        label += u", charging"_s;
    return label;
}

QList<QUrl> fileUrls(const QList<QUrl> &dropped)
{
    QList<QUrl> files;
    for (const QUrl &url : dropped) {
        // Tests only the URL's form; the file may not exist.
        if (url.isValid() && url.isLocalFile())
            files.append(url);
    }
    return files;
}

} // namespace brevane::TilesRow
