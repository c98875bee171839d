/*
 * Presents the store's VIPs as a list model and passes edits from the view back into the store.
 * Edits made here set m_editing around the store call and tell the view themselves what changed;
 * changes from elsewhere arrive through storeChanged() and reset the whole model. Either way
 * storeChanged() keeps the count property current. The contacts sheet is handled here too, with a
 * picker whose callback ends in addPickedContact().
 */
#include "app/prefs/vip_list_model.h"

#include "app/messages/contacts_picker_model.h"
#include "app/messages/vip_store.h"

#include <QImage>

#include <optional>

namespace brevane {

VIPListModel::VIPListModel(
    VIPStore &store, ContactsStore *contacts, SerialQueue *contactsQueue, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(store)
    , m_contacts(contacts)
    , m_contactsQueue(contactsQueue)
    , m_lastCount(static_cast<int>(store.contacts().size()))
{
    connect(&m_store, &VIPStore::contactsChanged, this, &VIPListModel::storeChanged);
}

VIPListModel::~VIPListModel() = default;

// Runs for this model's own edits as well. These skip the reset, which would make the view rebuild
// its rows and could take the focus from a field being typed in, but they still need the count
// check below.
void VIPListModel::storeChanged()
{
    if (!m_editing) {
        // Another editor (onboarding, a pick) replaced the rows.
        beginResetModel();
        endResetModel();
    }
    // Compared with the last announced count, so a change of name or phone does not signal
    // countChanged.
    const int now = rowCount();
    if (now != m_lastCount) {
        m_lastCount = now;
        Q_EMIT countChanged();
    }
}

int VIPListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_store.contacts().size());
}

QVariant VIPListModel::data(const QModelIndex &index, int role) const
{
    // Rejects an invalid, foreign or out-of-range index before at() is reached, which requires a
    // row that exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const EditableVIP &row = m_store.contacts().at(index.row());
    switch (role) {
    case NameRole:
        return row.name;
    case PhoneRole:
        return row.phone;
    case IsSelfRole:
        return row.isSelf;
    case DisplayNameRole:
        return row.name.isEmpty() ? QStringLiteral("Unnamed VIP") : row.name;
    case PhotoRole: {
        // Read afresh each time the row is drawn: a file removed meanwhile shows the placeholder.
        const std::optional<QString> path =
            VIPContact {row.name, row.phone, row.isSelf, row.imageFilename}.photoPath();
        return path ? QImage(*path) : QImage();
    }
    case RemoveLabelRole:
        return row.name.isEmpty() ? QStringLiteral("Remove this VIP") : QStringLiteral("Remove ") + row.name;
    default:
        return {};
    }
}

QHash<int, QByteArray> VIPListModel::roleNames() const
{
    return {
        {NameRole, "name"},
        {PhoneRole, "phone"},
        {IsSelfRole, "isSelf"},
        {DisplayNameRole, "displayName"},
        {PhotoRole, "photo"},
        {RemoveLabelRole, "removeLabel"},
    };
}

void VIPListModel::editRow(int row, const std::function<void(EditableVIP &)> &edit, const QList<int> &roles)
{
    if (row < 0 || row >= rowCount())
        return;
    // The edit is made on a copy, so it can be compared with the stored row and dropped when
    // nothing changed, as when a field writes back the text it already had.
    QList<EditableVIP> rows = m_store.contacts();
    edit(rows[row]);
    if (rows.at(row) == m_store.contacts().at(row))
        return;
    // The flag must cover the whole store call, because contactsChanged can arrive during it.
    m_editing = true;
    m_store.setContacts(std::move(rows));
    m_editing = false;
    Q_EMIT dataChanged(index(row), index(row), roles);
}

void VIPListModel::setName(int row, const QString &name)
{
    // The display name and the remove label are derived from the name, so all three roles have to
    // be announced.
    editRow(row, [&](EditableVIP &vip) { vip.name = name; }, {NameRole, DisplayNameRole, RemoveLabelRole});
}

void VIPListModel::setPhone(int row, const QString &phone)
{
    editRow(row, [&](EditableVIP &vip) { vip.phone = phone; }, {PhoneRole});
}

void VIPListModel::setSelf(int row, bool isSelf)
{
    if (row < 0 || row >= rowCount())
        return;
    // editRow() does nothing for an unchanged flag, but the save after it still runs and also
    // writes earlier unsaved edits of other rows.
    editRow(row, [&](EditableVIP &vip) { vip.isSelf = isSelf; }, {IsSelfRole});
    (void)m_store.save();
}

void VIPListModel::addBlank()
{
    // The new row is announced at the end of the list, before the store changes, so this relies on
    // the store appending it. With 3 rows the announced index is 3.
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_editing = true;
    m_store.addBlank();
    m_editing = false;
    endInsertRows();
}

void VIPListModel::remove(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // A copy, since the row in the store goes away during the call. The model resets instead of
    // announcing one removed row because the store removes by id and not by position.
    const EditableVIP removed = m_store.contacts().at(row);
    // The store drops every row with that id; the pane only ever makes one.
    beginResetModel();
    m_editing = true;
    m_store.remove(removed);
    m_editing = false;
    endResetModel();
}

bool VIPListModel::save()
{
    return m_store.save();
}

void VIPListModel::addPickedContact(const QString &name, const QString &handle, const QByteArray &thumbnail)
{
    // Without a thumbnail the photo stays unset and no photo file is made.
    std::optional<QString> photo;
    if (!thumbnail.isEmpty())
        photo = VIPStore::savePhoto(thumbnail);
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_editing = true;
    m_store.add(name, handle, photo);
    m_editing = false;
    endInsertRows();
}

void VIPListModel::showContactsPicker()
{
    if (m_showingContactsPicker)
        return;
    // The callback holds `this`; that works because the picker is owned by this model, through
    // m_picker while the sheet is open and as a child object after it closes.
    m_picker = std::make_unique<ContactsPickerModel>(m_contacts, m_contactsQueue,
        [this](const QString &name, const QString &handle, const std::optional<QByteArray> &thumbnail) {
            addPickedContact(name, handle, thumbnail.value_or(QByteArray()));
        });
    // The picker is announced before the sheet, so a view reacting to the sheet's opening already
    // finds it.
    Q_EMIT contactsPickerChanged();
    m_showingContactsPicker = true;
    Q_EMIT showingContactsPickerChanged();
}

void VIPListModel::closeContactsPicker()
{
    if (!m_showingContactsPicker)
        return;
    // The sheet goes first, while its picker still stands; the picker itself goes once the sheet's
    // handlers (Done's among them) have returned, or with this model, whichever comes first.
    m_showingContactsPicker = false;
    Q_EMIT showingContactsPickerChanged();
    // Releasing empties m_picker, so contactsPicker() is null by the time the signal below is
    // sent. Deleting the picker right here could destroy it while one of its own handlers is still
    // on the call stack.
    ContactsPickerModel *picker = m_picker.release();
    picker->setParent(this);
    picker->deleteLater();
    Q_EMIT contactsPickerChanged();
}

} // namespace brevane
