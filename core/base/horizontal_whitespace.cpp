#include "core/base/horizontal_whitespace.h"

namespace brevane::HorizontalWhitespace {

bool contains(QChar c)
{
    // Every space separator lies in the Basic Multilingual Plane, so a UTF-16 unit decides alone.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && contains(text[begin]))
        ++begin;
    while (end > begin && contains(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace brevane::HorizontalWhitespace
