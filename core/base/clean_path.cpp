/*
 * Normalizes a path by treating the kept parts as a stack that ".." pops, then joining what is
 * left.
 */
#include "core/base/clean_path.h"

#include <QStringList>

namespace brevane {

QString cleanPath(const QString &path)
{
    if (path.isEmpty())
        return path;
    const bool absolute = path.startsWith(u'/');
    QStringList kept;
    for (const QStringView part : QStringView(path).split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        // In "../../a/../b" the first two find nothing to pop and are kept, the third removes "a",
        // and the result is "../../b".
        if (part == u"..") {
            if (!kept.isEmpty() && kept.last() != u"..")
                kept.removeLast();
            else if (!absolute)
                kept.append(QStringLiteral(".."));
            continue;
        }
        kept.append(part.toString());
    }
    const QString joined = kept.join(u'/');
    if (absolute)
        return QStringLiteral("/") + joined;
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

} // namespace brevane
