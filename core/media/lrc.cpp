/*
 * Reads timed lyrics into a list sorted by time. `parse` takes the leading bracketed tags off each
 * line, tagTime splits a tag at its colons, and plainNumber vets each part. A line with several
 * times gives one entry for each, and a line without a valid time is dropped.
 */
#include "core/media/lrc.h"

#include <algorithm>
#include <optional>

namespace brevane::LRC {

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// Digits with an optional fraction, nothing else: the C reader's "nan",
// "inf", hex and signs would put lines out of order or at no time at all.
std::optional<double> plainNumber(QStringView piece)
{
    qsizetype digitsBefore = 0;
    qsizetype i = 0;
    for (; i < piece.size() && isAsciiDigit(piece[i]); ++i)
        ++digitsBefore;
    qsizetype digitsAfter = 0;
    if (i < piece.size() && piece[i] == u'.') {
        ++i;
        for (; i < piece.size() && isAsciiDigit(piece[i]); ++i)
            ++digitsAfter;
    }
    // Stopping early means a stray character, as in "1.2.3"; the digit count refuses a lone ".".
    if (i != piece.size() || digitsBefore + digitsAfter == 0)
        return std::nullopt;
    bool ok = false;
    const double value = piece.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<double> tagTime(QStringView tag)
{
    QStringView pieces[2];
    int count = 0;
    qsizetype start = 0;
    // Runs one step past the last character, so the end of the tag closes the final piece just as
    // a colon would.
    for (qsizetype i = 0; i <= tag.size(); ++i) {
        if (i < tag.size() && tag[i] != u':')
            continue;
        if (i > start) {
            // A third piece makes the tag invalid, so "1:02:03" gives no time.
            if (count == 2)
                return std::nullopt;
            pieces[count++] = tag.mid(start, i - start);
        }
        start = i + 1;
    }
    if (count != 2)
        return std::nullopt;
    const std::optional<double> minutes = plainNumber(pieces[0]);
    const std::optional<double> seconds = plainNumber(pieces[1]);
    if (!minutes || !seconds)
        return std::nullopt;
    // "01:23.5" becomes 1 * 60 + 23.5 = 83.5 seconds.
    return *minutes * 60 + *seconds;
}

} // namespace

QList<LyricLine> parse(QStringView text)
{
    QList<LyricLine> entries;
    qsizetype lineStart = 0;
    while (lineStart <= text.size()) {
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        QStringView rest = text.mid(lineStart, lineEnd - lineStart);
        // After the last line this passes the text's size, which ends the loop.
        lineStart = lineEnd + 1;

        QList<double> times;
        while (rest.startsWith(u'[')) {
            const qsizetype close = rest.indexOf(u']');
            // A bracket that is never closed stays in the lyric text.
            if (close < 0)
                break;
            if (const std::optional<double> time = tagTime(rest.mid(1, close - 1)))
                times.append(*time);
            // The tag is removed even when it holds no time, so "[x][00:05]Hi" still gives "Hi" at
            // 5 seconds.
            rest = rest.mid(close + 1);
        }
        if (times.isEmpty())
            continue;
        const QString lineText = trimBlanks(rest).toString();
        for (double time : times)
            entries.append(LyricLine {time, lineText});
    }
    // Repeated tags such as "[00:30][00:10]" arrive out of order. A stable sort keeps lines with
    // equal times in file order.
    std::stable_sort(entries.begin(), entries.end(),
        [](const LyricLine &a, const LyricLine &b) { return a.time < b.time; });
    return entries;
}

} // namespace brevane::LRC
