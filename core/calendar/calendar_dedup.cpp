/*
 * Reduces events to comparable keys and picks one event per key. The answer is a list of positions
 * in the input, not events, and follows the input's order, so a caller that wants it by time has
 * to sort first.
 */
#include "core/calendar/calendar_dedup.h"

#include "core/base/reference_date.h"

#include <QHash>
#include <QRegularExpression>

namespace brevane::CalendarDedup {

namespace {

QString foldedTitle(const QString &title)
{
    // Decomposing first turns an accented letter into its base letter and a
    // combining mark, which is then dropped; folding case afterwards makes
    // "É" and "e" the same.
    const QString decomposed = title.normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            bare.append(c);
    }
    // By default \s covers ASCII white space alone, so the other line separators are listed by
    // hand.
    static const QRegularExpression kWhitespace(QStringLiteral("[\\s\\x{2028}\\x{2029}\\x{0085}]+"));
    const QStringList words = bare.toCaseFolded().split(kWhitespace, Qt::SkipEmptyParts);
    return words.join(QLatin1Char(' '));
}

qint64 minutesSinceReference(const QDateTime &time)
{
    // One millisecond before the reference gives -(60000 / 60000) = -1; plain division would give
    // 0 and merge that minute with the first one of 2001.
    const qint64 msecs = time.toMSecsSinceEpoch() - kReferenceDateMSecsSinceUnixEpoch;
    const qint64 perMinute = 60'000;
    // Floor, also before 2001.
    return msecs >= 0 ? msecs / perMinute : -((-msecs + perMinute - 1) / perMinute);
}

} // namespace

Key key(const QString &title, const QDateTime &start, const QDateTime &end, bool allDay)
{
    return Key {foldedTitle(title), minutesSinceReference(start), minutesSinceReference(end), allDay};
}

QList<qint64> keep(const QList<Item> &items)
{
    // A hash has no order of its own, so order remembers when each key was first seen. A
    // replacement changes just the index: for A without a link, B, then A with one, the result is
    // 2, 1.
    QHash<Key, qint64> chosen;
    QList<Key> order;
    for (qint64 i = 0; i < items.size(); ++i) {
        const Item &item = items.at(i);
        const auto found = chosen.find(item.key);
        if (found == chosen.end()) {
            chosen.insert(item.key, i);
            order.append(item.key);
        } else if (item.hasJoinLink && !items.at(*found).hasJoinLink) {
            *found = i;
        }
    }
    QList<qint64> kept;
    kept.reserve(order.size());
    for (const Key &k : order)
        kept.append(chosen.value(k));
    return kept;
}

} // namespace brevane::CalendarDedup
