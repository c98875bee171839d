/*
 * Shows the store's sender rows as a list without keeping a copy: reads go straight to the store,
 * and edits are handed to it as a changed list or a removal by id. The store announces changes
 * back through storeChanged(), which resets the list unless m_editing says the change came from
 * here. Each edit therefore raises that flag around its store call and tells the view about its
 * own row.
 */
#include "app/prefs/email_sender_list_model.h"

#include "app/mail/email_store.h"

#include <QUuid>

namespace brevane {

EmailSenderListModel::EmailSenderListModel(EmailStore &store, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(store)
{
    connect(&m_store, &EmailStore::vipRowsChanged, this, &EmailSenderListModel::storeChanged);
}

void EmailSenderListModel::storeChanged()
{
    if (m_editing)
        return;
    beginResetModel();
    endResetModel();
}

int EmailSenderListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_store.vipRows().size());
}

QVariant EmailSenderListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const EmailVIPRow &row = m_store.vipRows().at(index.row());
    switch (role) {
    case AddressRole:
        return row.address;
    case RemoveLabelRole:
        return row.address.isEmpty() ? QStringLiteral("Remove this sender")
                                     : QStringLiteral("Remove ") + row.address;
    default:
        return {};
    }
}

QHash<int, QByteArray> EmailSenderListModel::roleNames() const
{
    return {{AddressRole, "address"}, {RemoveLabelRole, "removeLabel"}};
}

void EmailSenderListModel::setAddress(int row, const QString &address)
{
    if (row < 0 || row >= rowCount() || m_store.vipRows().at(row).address == address)
        return;
    QList<EmailVIPRow> rows = m_store.vipRows();
    rows[row].address = address;
    m_editing = true;
    m_store.setVIPRows(std::move(rows));
    m_editing = false;
    // No roles are named, so both are read again: the remove label is built from the address.
    Q_EMIT dataChanged(index(row), index(row));
}

void EmailSenderListModel::remove(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // The view must hear of the removal before the store's row count drops. A full reset inside
    // this bracket would break the model's contract, hence the flag.
    beginRemoveRows({}, row, row);
    m_editing = true;
    m_store.removeVIP(m_store.vipRows().at(row).id);
    m_editing = false;
    endRemoveRows();
}

void EmailSenderListModel::add()
{
    // The new row goes at the end, so its index is the old count: with 3 rows it is row 3.
    const int row = rowCount();
    QList<EmailVIPRow> rows = m_store.vipRows();
    rows.append(EmailVIPRow {QUuid::createUuid(), QString()});
    beginInsertRows({}, row, row);
    m_editing = true;
    m_store.setVIPRows(std::move(rows));
    m_editing = false;
    endInsertRows();
}

} // namespace brevane
