#pragma once

#include "core/media/shelf_item.h"
#include "core/media/shelf_pending.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace brevane {

class FileEvents;
class FileWatch;
class Scheduler;
class SerialQueue;

// The file shelf: the files dropped on the panel, copied into the shelf
// folder, and the copies still running. Copies, deletions and listings run
// on the shelf's serial queue; the main thread never waits for it. The
// folder's listing is the shelf's whole state across launches, and it is
// listed again whenever files come or go there, whoever moves them.
//
// One instance, made by the media feature; main thread only.
class ShelfModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one shelf model")
    // For QML: a list of maps with "url", "id" (the file's path), "name" and "icon" (the desktop's
    // icon for the file's type, a null image when the theme has none).
    Q_PROPERTY(QVariantList items READ itemsValue NOTIFY itemsChanged FINAL)
    // For QML: a list of maps with "id", "name", "sourcePath", "downloading",
    // "fraction" (null while unknown), and the tile's "accessibleName" and
    // "toolTip" (both with the percent downloaded once it is known).
    Q_PROPERTY(QVariantList pending READ pendingValue NOTIFY pendingChanged FINAL)

public:
    explicit ShelfModel(QObject *parent = nullptr);
    ~ShelfModel() override;
    Q_DISABLE_COPY_MOVE(ShelfModel)

    // Creates `folder`, lists it and follows it through `fileEvents` (none: listed at start and after
    // the shelf's own changes only); copies run on `queue`, and the pending rows appear on
    // `scheduler`'s clock. Called once.
    void start(Scheduler &scheduler, std::unique_ptr<SerialQueue> queue, const QString &folder,
        FileEvents *fileEvents = nullptr);

    // Called on the main thread once per drop in which at least one file
    // failed: the failed names joined by ", " and the first failure's sentence.
    std::function<void(const QString &names, const QString &reason)> onCopyFailed;
    // Shows one shelf file in the desktop's file manager, selected.
    std::function<void(const QUrl &file)> onShowInFileManager;

    // The shelf's files, newest first.
    [[nodiscard]] const QList<ShelfItem> &items() const { return m_items; }
    void setItems(const QList<ShelfItem> &items);
    // Copies running for more than 0.4 s, in the order they appeared.
    [[nodiscard]] const QList<ShelfPending> &pending() const { return m_pending; }
    void setPending(const QList<ShelfPending> &pending);

    // Copies the local files of one drop onto the shelf, in order; other
    // URLs are skipped. Does nothing before start().
    Q_INVOKABLE void add(const QList<QUrl> &urls);
    // Removes every listed file. Does nothing before start().
    Q_INVOKABLE void clear();
    // Removes one shelf file; anything but a direct entry of the shelf
    // folder is refused. Does nothing before start().
    Q_INVOKABLE void remove(const QUrl &url);
    // Shows one shelf file in the file manager; as remove(), only a direct
    // entry of the shelf folder is taken.
    Q_INVOKABLE void showInFileManager(const QUrl &url);

    // How a strip of `panelWidth` shows that many running copies and files:
    // a map with the "pending", "items" and "hidden" counts.
    Q_INVOKABLE static QVariantMap layout(double panelWidth, qint64 pending, qint64 items);

    [[nodiscard]] QVariantList itemsValue() const;
    [[nodiscard]] QVariantList pendingValue() const;

    // A copy still running after this long shows its pending row.
    static constexpr double kPendingDelaySeconds = 0.4;

Q_SIGNALS:
    void itemsChanged();
    void pendingChanged();

private:
    // Lists the folder on the queue and publishes it on the main thread.
    void relistLater();
    // Watches the folder (again, after it was replaced) and lists it.
    void followFolder();
    // The name of `url` when it is a direct entry of the shelf folder.
    [[nodiscard]] std::optional<QString> entryName(const QUrl &url) const;

    QString m_folder;
    Scheduler *m_scheduler = nullptr;
    QList<ShelfItem> m_items;
    QList<ShelfPending> m_pending;
    FileEvents *m_fileEvents = nullptr;
    std::unique_ptr<FileWatch> m_watch;
    // A listing is asked for and has not begun: a burst of changes (a copy writing) lists once.
    std::shared_ptr<std::atomic<bool>> m_relistAsked = std::make_shared<std::atomic<bool>>(false);
    // Last: destroyed first, so its drain ends before the members it reads go.
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace brevane
