#pragma once

#include <QList>
#include <QStringView>

#include <optional>

namespace brevane::HTTPHeadLines {

// The line and header-line rules shared by the request parser and the guard. The head is the request
// line and the header lines separated by CR LF, without the blank line that ends it; a bare CR or LF
// does not end a line. Everything here returns views into the text it was given.

// The lines of `head` in order (one line when it holds no CR LF, one empty line when it is empty).
[[nodiscard]] QList<QStringView> lines(QStringView head);

// The first line of `head`: up to its first CR LF, or all of it.
[[nodiscard]] QStringView firstLine(QStringView head);

// A line split once at a colon. The name is everything before the first colon that follows at least
// one character (leading colons are skipped); the value is everything after that colon. Neither is
// trimmed here.
struct HeaderLine
{
    QStringView name;
    QStringView value;
};

// None unless the line yields both a non-empty name and a non-empty value: a line without a colon,
// made only of colons, or ending right after its first splitting colon is no header line.
[[nodiscard]] std::optional<HeaderLine> headerLine(QStringView line);

// Whether the header line's name, trimmed of horizontal white space and lower-cased, is
// `lowerName` (which the caller has lower-cased).
[[nodiscard]] bool nameMatches(const HeaderLine &header, QStringView lowerName);

} // namespace brevane::HTTPHeadLines
