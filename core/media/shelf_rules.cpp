/*
 * Keeps the shelf's decisions apart from file access: error codes become sentences, names are
 * tested through a callback, and rows are divided by arithmetic alone. The name search ends only
 * when the callback reports a free name.
 */
#include "core/media/shelf_rules.h"

#include <algorithm>
#include <cerrno>

namespace brevane::ShelfRules {

using namespace Qt::StringLiterals;

QString copyFailureReason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return u"Your computer is out of disk space. Free some up, then drop it again."_s;
    case ENOENT:
        return u"The file moved or was deleted before Brevane could copy it."_s;
    case ELOOP:
    case ENOTDIR:
        // The shelf's own folder, which is opened without following a link.
        return u"The shelf's folder has been replaced by a link or a file, so Brevane copies nothing there. "
               u"Remove it, then restart Brevane to get a new one."_s;
    case EPERM:
    case EACCES:
        return u"Linux didn't let Brevane read it. Check the file's permissions in your file manager, then "
               u"drop it "
               u"again."_s;
    default:
        return u"Something went wrong while copying it. Drop it again, and if it keeps failing, try copying "
               u"it in "
               u"your file manager first."_s;
    }
}

QString uniqueName(const QString &name, const std::function<bool(const QString &)> &taken)
{
    if (!taken(name))
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at either end makes no extension: ".profile" becomes ".profile 2", while "a.tar.gz"
    // becomes "a.tar 2.gz".
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    const QString base = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    for (qint64 i = 2;; ++i) {
        const QString candidate = base + u' ' + QString::number(i) + extension;
        if (!taken(candidate))
            return candidate;
    }
}

Split split(qint64 pending, qint64 items, qint64 capacity)
{
    // Clamped before use, since a negative count would distort the hidden total and a capacity of
    // 0 would leave no row to show anything.
    pending = std::max<qint64>(pending, 0);
    items = std::max<qint64>(items, 0);
    capacity = std::max<qint64>(capacity, 1);
    Split result;
    result.pending = std::min(capacity, pending);
    // Items get only the room that pending copies leave: 2 pending and 5 items with capacity 4
    // show 2 of each and hide 3.
    result.items = std::min(capacity - result.pending, items);
    result.hidden = pending + items - result.pending - result.items;
    return result;
}

} // namespace brevane::ShelfRules
