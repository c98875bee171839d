/*
 * Publishes the entries of one folder as a list, together with rows for copies still under way.
 * Work on the folder runs as jobs on the serial queue given to start(), and results return through
 * MainQueue, where the two lists are changed. Adding, clearing and removing do nothing until
 * start() has supplied that queue. No entry is added to or taken from the item list directly:
 * after a change the folder is listed afresh and the whole list is handed to setItems().
 */
#include "app/media/shelf_model.h"

#include "app/base/icon_theme.h"
#include "core/media/shelf_rules.h"
#include "core/surface/panel_metrics.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/scheduler.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/dispatch/thread_priority.h"
#include "platform/files/file_events.h"
#include "platform/files/shelf_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QPointer>

#include <cstring>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcShelf, "com.brevane.app.shelf")

QList<ShelfItem> itemsIn(const QString &folder)
{
    // By name only: sniffing the content would open whatever a link names (a FIFO blocks).
    const QMimeDatabase mimes;
    QList<ShelfItem> items;
    for (const ShelfFolder::Entry &entry : ShelfFolder::list(folder)) {
        // A directory gets its type outright, since matching by extension would make a folder
        // named "trip.png" an image.
        const QMimeType type = entry.directory
            ? mimes.mimeTypeForName(u"inode/directory"_s)
            : mimes.mimeTypeForFile(entry.name, QMimeDatabase::MatchExtension);
        items.append(ShelfItem {QUrl::fromLocalFile(folder + u'/' + entry.name), type.name()});
    }
    return items;
}

// The desktop's icon for a MIME type: its own, else its generic one; null when the theme has neither.
QImage iconFor(const QString &mimeType)
{
    static constexpr int kSide = 64;
    // Runs once, on the first call, so the theme setup comes before the first fromTheme() lookup
    // below.
    static const bool themeChosen = [] {
        (void)IconTheme::ensureFileTypeIcons();
        return true;
    }();
    (void)themeChosen;
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (!type.isValid())
        return {};
    // The specific icon wins over the generic one: for image/png that is "image-png", then
    // "image-x-generic".
    for (const QString &name : {type.iconName(), type.genericIconName()}) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull())
            return icon.pixmap(kSide, kSide).toImage();
    }
    return {};
}

} // namespace

ShelfModel::ShelfModel(QObject *parent)
    : QObject(parent)
{ }

ShelfModel::~ShelfModel()
{
    // No change report is handed on once the model is going.
    m_watch.reset();
}

void ShelfModel::start(
    Scheduler &scheduler, std::unique_ptr<SerialQueue> queue, const QString &folder, FileEvents *fileEvents)
{
    // The queue doubles as the started flag, so a second start() changes nothing.
    if (m_queue)
        return;
    m_scheduler = &scheduler;
    m_queue = std::move(queue);
    // entryName() compares paths as text, so a trailing slash must go: "/home/u/Shelf/" becomes
    // "/home/u/Shelf".
    m_folder = QDir::cleanPath(folder);
    m_fileEvents = fileEvents;
    QPointer<ShelfModel> self(this);
    // Queued ahead of the first listing, so on a serial queue the folder has been created by the
    // time it is listed.
    m_queue->async([self, folder = m_folder] {
        QDir().mkpath(folder);
        if (ShelfFolder::check(folder) != 0)
            qCWarning(lcShelf).noquote() << u"Brevane shelf: "_s + folder
                    + u" is not a folder of its own (a link or a file took its place); nothing there is "
                      u"listed, copied or deleted"_s;
        // Watched once it exists.
        MainQueue::async([self] {
            if (self)
                self->followFolder();
        });
    });
    relistLater();
}

void ShelfModel::followFolder()
{
    // Runs once after start() and again whenever the folder is reported replaced, the new watch
    // taking the place of the old. The listing at the end is needed each time: it picks up what
    // changed before the watch was in place.
    if (m_fileEvents) {
        QPointer<ShelfModel> self(this);
        m_watch = m_fileEvents->watch(m_folder, [self, asked = m_relistAsked](bool replaced) {
            // Collapses bursts: of 200 changes reported before the next listing begins, the first
            // asks for a listing and the other 199 return here. A replaced folder skips this test,
            // because the watch must be renewed even when a listing is already due.
            if (!replaced && asked->exchange(true))
                return;
            MainQueue::async([self, replaced] {
                if (!self)
                    return;
                if (replaced)
                    self->followFolder();
                else
                    self->relistLater();
            });
        });
    }
    relistLater();
}

void ShelfModel::setItems(const QList<ShelfItem> &items)
{
    // An unchanged listing emits nothing, so repeated listings do not make views read every item
    // and icon again.
    if (m_items == items)
        return;
    m_items = items;
    Q_EMIT itemsChanged();
}

void ShelfModel::setPending(const QList<ShelfPending> &pending)
{
    if (m_pending == pending)
        return;
    m_pending = pending;
    Q_EMIT pendingChanged();
}

void ShelfModel::relistLater()
{
    QPointer<ShelfModel> self(this);
    // The flag is cleared before the folder is read, not after. A file arriving halfway through
    // the reading could be missed by it, and its report would then be dropped as already asked
    // for.
    m_queue->async([self, folder = m_folder, asked = m_relistAsked] {
        // Changes from here on list again.
        asked->store(false);
        QList<ShelfItem> items = itemsIn(folder);
        MainQueue::async([self, items = std::move(items)] {
            if (self)
                self->setItems(items);
        });
    });
}

void ShelfModel::add(const QList<QUrl> &urls)
{
    if (!m_queue || urls.isEmpty())
        return;
    QPointer<ShelfModel> self(this);
    // The whole batch is one job, so a removal or listing requested meanwhile waits until the last
    // copy has ended.
    m_queue->async([self, urls, folder = m_folder, scheduler = m_scheduler] {
        // A gigabyte-long copy must not take the CPU or the disk from the main thread.
        ThreadPriority::lowerCurrentToBackground();
        QStringList failedNames;
        QString firstReason;
        for (const QUrl &url : urls) {
            if (!url.isLocalFile())
                continue;
            const QString path = url.toLocalFile();
            const QString name = QFileInfo(path).fileName();
            // The row is found again by its fresh id, so the same file added twice gives two rows
            // that end independently.
            const ShelfPending row {QUuid::createUuid(), name, path, false, std::nullopt};
            // A copy that ends sooner never shows a row.
            std::unique_ptr<ScheduledWork> showRow = scheduler->schedule(kPendingDelaySeconds, [self, row] {
                if (self)
                    self->setPending(self->m_pending + QList<ShelfPending> {row});
            });
            const ShelfFolder::CopyResult result = ShelfFolder::copyInto(folder, path);
            if (!result.ok) {
                qCWarning(lcShelf).noquote() << u"Brevane shelf: copy failed for "_s + name + u": "_s
                        + (result.error
                                ? QString::fromLocal8Bit(std::strerror(result.error))
                                : u"not a regular file, link or folder, or a folder holding the shelf"_s);
                failedNames.append(name);
                // One reason stands for the batch: if a, b and c fail, all three names are
                // reported with the reason for a, unless that was empty.
                if (firstReason.isEmpty())
                    firstReason = ShelfRules::copyFailureReason(result.error);
            }
            // Stops a row that has not appeared yet; one already shown is taken out by id below,
            // after a failed copy too.
            showRow->cancel();
            // Listed here because a job from relistLater() would wait behind the remaining copies.
            // The new item and the removal of its row reach the main queue together.
            QList<ShelfItem> items = itemsIn(folder);
            MainQueue::async([self, items = std::move(items), id = row.id] {
                if (!self)
                    return;
                self->setItems(items);
                QList<ShelfPending> pending = self->m_pending;
                pending.removeIf([&](const ShelfPending &running) { return running.id == id; });
                self->setPending(pending);
            });
        }
        if (!failedNames.isEmpty()) {
            MainQueue::async([self, names = failedNames.join(u", "_s), firstReason] {
                if (self && self->onCopyFailed)
                    self->onCopyFailed(names, firstReason);
            });
        }
    });
}

void ShelfModel::clear()
{
    if (!m_queue)
        return;
    // Names are taken from the list as published now, so an entry not yet listed under its name is
    // not deleted.
    QStringList names;
    for (const ShelfItem &item : m_items)
        names.append(QFileInfo(item.url.toLocalFile()).fileName());
    m_queue->async([names, folder = m_folder] {
        ThreadPriority::lowerCurrentToBackground();
        for (const QString &name : names)
            ShelfFolder::remove(folder, name);
    });
    // Queued behind the deletions, so it sees their outcome.
    relistLater();
}

std::optional<QString> ShelfModel::entryName(const QUrl &url) const
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = url.toLocalFile();
    const qsizetype slash = path.lastIndexOf(u'/');
    // With the folder "/home/u/Shelf", "/home/u/Shelf/a.txt" gives "a.txt", while
    // "/home/u/Shelf/sub/a.txt" gives nothing. Links are not resolved, so another path to the same
    // folder does not match.
    if (slash < 0 || QDir::cleanPath(path.left(slash)) != m_folder || path.left(slash) != m_folder)
        return std::nullopt;
    return path.mid(slash + 1);
}

void ShelfModel::remove(const QUrl &url)
{
    if (!m_queue)
        return;
    const std::optional<QString> name = entryName(url);
    if (!name)
        return;
    m_queue->async([name = *name, folder = m_folder] { ShelfFolder::remove(folder, name); });
    relistLater();
}

void ShelfModel::showInFileManager(const QUrl &url)
{
    if (!m_queue || !onShowInFileManager)
        return;
    if (const std::optional<QString> name = entryName(url))
        onShowInFileManager(QUrl::fromLocalFile(m_folder + u'/' + *name));
}

QVariantMap ShelfModel::layout(double panelWidth, qint64 pending, qint64 items)
{
    const ShelfRules::Split split =
        ShelfRules::split(pending, items, PanelMetrics::shelfCapacity(panelWidth));
    return {{u"pending"_s, split.pending}, {u"items"_s, split.items}, {u"hidden"_s, split.hidden}};
}

QVariantList ShelfModel::itemsValue() const
{
    QVariantList list;
    list.reserve(m_items.size());
    // Icons are made here on each read and not in the listing job, because pixmaps belong to the
    // GUI thread.
    for (const ShelfItem &item : m_items)
        list.append(QVariantMap {{u"url"_s, item.url}, {u"id"_s, item.id()},
            {u"name"_s, QFileInfo(item.url.toLocalFile()).fileName()}, {u"icon"_s, iconFor(item.mimeType)}});
    return list;
}

QVariantList ShelfModel::pendingValue() const
{
    QVariantList list;
    list.reserve(m_pending.size());
    for (const ShelfPending &row : m_pending) {
        // Cut, not rounded: 0.999 gives "99%", so "100%" needs a full fraction. Empty when the row
        // is no download or its fraction is unknown, which selects the texts without a percentage
        // below.
        const QString percent =
            row.downloading && row.fraction ? QString::number(int(*row.fraction * 100)) + u'%' : QString();
        list.append(QVariantMap {
            {u"id"_s, row.id},
            {u"name"_s, row.name},
            {u"sourcePath"_s, row.sourcePath},
            {u"downloading"_s, row.downloading},
            {u"fraction"_s, row.fraction ? QVariant(*row.fraction) : QVariant()},
            {u"accessibleName"_s,
                row.name
                    + (row.downloading
                            ? (percent.isEmpty() ? u", downloading"_s : u", downloading, "_s + percent)
                            : u", adding to the shelf"_s)},
            {u"toolTip"_s,
                percent.isEmpty()
                    ? u"Adding "_s + row.name + u" to the shelf"_s
                    : u"Adding "_s + row.name + u" to the shelf, "_s + percent + u" downloaded"_s},
        });
    }
    return list;
}

} // namespace brevane
