/*
 * Counts and cuts text by stepping Qt's boundary finder from one grapheme boundary to the next;
 * the counts are clusters, the positions UTF-16 indices.
 */
#include "core/base/graphemes.h"

#include <QTextBoundaryFinder>

namespace brevane::Graphemes {

qsizetype count(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype clusters = 0;
    while (finder.toNextBoundary() != -1)
        ++clusters;
    return clusters;
}

QString prefix(const QString &text, qsizetype n)
{
    if (n <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype clusters = 0;
    qsizetype end = 0;
    while (clusters < n) {
        const qsizetype next = finder.toNextBoundary();
        // No boundary left before n were passed: the text is shorter than asked for and goes back
        // whole.
        if (next == -1)
            return text;
        end = next;
        ++clusters;
    }
    return text.left(end);
}

} // namespace brevane::Graphemes
