#include "core/cards/focus_label.h"

#include "core/base/graphemes.h"

namespace brevane::FocusLabel {

bool isAcceptable(const QString &label)
{
    // No person-visible character takes more than a few dozen UTF-16 units, so anything far longer is
    // refused before the clusters of a megabyte are counted.
    constexpr qsizetype kMaxUnitsPerCharacter = 32;
    if (label.size() > maxLength * kMaxUnitsPerCharacter)
        return false;
    return Graphemes::count(label) <= maxLength;
}

QStringList bounded(const QStringList &known)
{
    QStringList kept;
    for (const QString &label : known) {
        if (isAcceptable(label))
            kept.append(label);
    }
    if (kept.size() > maxKnown)
        kept.remove(0, kept.size() - maxKnown);
    return kept;
}

} // namespace brevane::FocusLabel
