#pragma once

#include "core/media/shelf_item.h"
#include "core/media/shelf_pending.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace brevane {

// The file shelf: the files dropped on the panel, copied into the shelf
// folder, and the copies still running. This much is what the notch surface
// reads of it and sends it. The folder and the copies come with the shelf work
// itself; until then the listings are set from outside.
//
// One instance, made by the application shell; main thread only.
class ShelfModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one shelf model")
    // For QML: a list of maps with "url" and "id" (the file's path).
    Q_PROPERTY(QVariantList items READ itemsValue NOTIFY itemsChanged FINAL)
    // For QML: a list of maps with "id", "name", "sourcePath", "downloading"
    // and "fraction" (null while unknown).
    Q_PROPERTY(QVariantList pending READ pendingValue NOTIFY pendingChanged FINAL)

public:
    explicit ShelfModel(QObject *parent = nullptr);
    ~ShelfModel() override;
    Q_DISABLE_COPY_MOVE(ShelfModel)

    // The shelf's files, newest first.
    [[nodiscard]] const QList<ShelfItem> &items() const { return m_items; }
    void setItems(const QList<ShelfItem> &items);
    // Copies running for more than 0.4 s, in the order they appeared.
    [[nodiscard]] const QList<ShelfPending> &pending() const { return m_pending; }
    void setPending(const QList<ShelfPending> &pending);

    // Copies the files onto the shelf. Does nothing until the shelf folder exists.
    Q_INVOKABLE void add(const QList<QUrl> &urls);
    // Removes every shelf file. Does nothing until the shelf folder exists.
    Q_INVOKABLE void clear();
    // Removes one shelf file. Does nothing until the shelf folder exists.
    Q_INVOKABLE void remove(const QUrl &url);

    [[nodiscard]] QVariantList itemsValue() const;
    [[nodiscard]] QVariantList pendingValue() const;

Q_SIGNALS:
    void itemsChanged();
    void pendingChanged();

private:
    QList<ShelfItem> m_items;
    QList<ShelfPending> m_pending;
};

} // namespace brevane
