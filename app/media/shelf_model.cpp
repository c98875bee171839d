#include "app/media/shelf_model.h"

#include <QVariantMap>

namespace brevane {

ShelfModel::ShelfModel(QObject *parent)
    : QObject(parent)
{ }

ShelfModel::~ShelfModel() = default;

void ShelfModel::setItems(const QList<ShelfItem> &items)
{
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

void ShelfModel::add(const QList<QUrl> &) { }

void ShelfModel::clear() { }

void ShelfModel::remove(const QUrl &) { }

QVariantList ShelfModel::itemsValue() const
{
    QVariantList list;
    list.reserve(m_items.size());
    for (const ShelfItem &item : m_items)
        list.append(QVariantMap {{QStringLiteral("url"), item.url}, {QStringLiteral("id"), item.id()}});
    return list;
}

QVariantList ShelfModel::pendingValue() const
{
    QVariantList list;
    list.reserve(m_pending.size());
    for (const ShelfPending &row : m_pending) {
        list.append(QVariantMap {
            {QStringLiteral("id"), row.id},
            {QStringLiteral("name"), row.name},
            {QStringLiteral("sourcePath"), row.sourcePath},
            {QStringLiteral("downloading"), row.downloading},
            {QStringLiteral("fraction"), row.fraction ? QVariant(*row.fraction) : QVariant()},
        });
    }
    return list;
}

} // namespace brevane
