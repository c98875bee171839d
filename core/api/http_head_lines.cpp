/*
 * Cuts a request head into lines, and a line into name and value, by searching for separators and
 * slicing. The results are views, so the text behind the head must outlive them.
 */
#include "core/api/http_head_lines.h"

#include "core/base/horizontal_whitespace.h"

#include <QString>

namespace brevane::HTTPHeadLines {

namespace {

constexpr QStringView kLineEnd = u"\r\n";

} // namespace

QList<QStringView> lines(QStringView head)
{
    QList<QStringView> result;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = head.indexOf(kLineEnd, start);
        if (end < 0) {
            // What follows the last CR LF is a line too, even when empty: "a\r\n" gives "a" and
            // "".
            result.append(head.sliced(start));
            return result;
        }
        result.append(head.sliced(start, end - start));
        start = end + kLineEnd.size();
    }
}

QStringView firstLine(QStringView head)
{
    const qsizetype end = head.indexOf(kLineEnd);
    return end < 0 ? head : head.first(end);
}

std::optional<HeaderLine> headerLine(QStringView line)
{
    qsizetype nameStart = 0;
    while (nameStart < line.size() && line[nameStart] == u':')
        ++nameStart;
    // For ":a:b" the search starts at index 1 and finds the colon at 2, giving name "a" and value
    // "b".
    const qsizetype colon = line.indexOf(u':', nameStart);
    if (colon < 0)
        return std::nullopt;
    const QStringView value = line.sliced(colon + 1);
    if (value.isEmpty())
        return std::nullopt;
    return HeaderLine {line.sliced(nameStart, colon - nameStart), value};
}

bool nameMatches(const HeaderLine &header, QStringView lowerName)
{
    return HorizontalWhitespace::trimmed(header.name).toString().toLower() == lowerName;
}

} // namespace brevane::HTTPHeadLines
