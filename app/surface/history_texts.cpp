/*
 * Hands QML the history store's card limit as an int, and a date worded relative to a given moment
 * by RelativeDate.
 */
#include "app/surface/history_texts.h"

#include "app/cards/history_store.h"
#include "core/cards/relative_date.h"

namespace brevane {

HistoryTexts::HistoryTexts(QObject *parent)
    : QObject(parent)
{ }

HistoryTexts::~HistoryTexts() = default;

int HistoryTexts::limit()
{
    return int(HistoryStore::kLimit);
}

QString HistoryTexts::relativeDate(const QDateTime &date, const QDateTime &now)
{
    return RelativeDate::text(date, now);
}

} // namespace brevane
