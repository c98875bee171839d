/*
 * Filters the ids in one pass with a hash lookup for each, which is what preserves order and
 * repeats.
 */
#include "core/calendar/calendar_selection.h"

namespace brevane::CalendarSelection {

QStringList visible(const QStringList &all, const QSet<QString> &hidden)
{
    QStringList kept;
    kept.reserve(all.size());
    for (const QString &id : all) {
        if (!hidden.contains(id))
            kept.append(id);
    }
    return kept;
}

} // namespace brevane::CalendarSelection
