#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace brevane {

class ContactsPickerModel;
class ContactsStore;
class SerialQueue;
class VIPStore;
struct EditableVIP;

// The rows of the VIP store as the Text VIPs pane and the Advanced pane's Testing card show them. It
// keeps no copy: every edit goes into the store's rows at once, and only the save button, a pick from
// the contacts and the Testing card's self switches write the file. Made by the Preferences window;
// the store outlives it. It also holds the Text VIPs pane's contacts sheet: whether it shows, and the
// picker of that showing. Main thread.
class VIPListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Preferences window makes the VIP list")
    Q_MOC_INCLUDE("app/messages/contacts_picker_model.h")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
    Q_PROPERTY(
        bool showingContactsPicker READ showingContactsPicker NOTIFY showingContactsPickerChanged FINAL)
    // A fresh picker for each showing of the sheet, its picks going to addPickedContact(); null while
    // the sheet is closed.
    Q_PROPERTY(ContactsPickerModel *contactsPicker READ contactsPicker NOTIFY contactsPickerChanged FINAL)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        PhoneRole,
        IsSelfRole,
        // The name, or "Unnamed VIP" when it is empty (the Testing card).
        DisplayNameRole,
        // The photo, read from the row's file in the photos folder; a null image when there is none or
        // it is no image (the placeholder shows).
        PhotoRole,
        // The remove button's accessibility label.
        RemoveLabelRole,
    };

    // `contacts` (the address books the sheet lists) and `contactsQueue` (where every read of them
    // runs) may be null, and must outlive the model.
    VIPListModel(
        VIPStore &store, ContactsStore *contacts, SerialQueue *contactsQueue, QObject *parent = nullptr);
    ~VIPListModel() override;
    Q_DISABLE_COPY_MOVE(VIPListModel)

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return rowCount(); }

    Q_INVOKABLE void setName(int row, const QString &name);
    Q_INVOKABLE void setPhone(int row, const QString &phone);
    // The Testing card's switch: writes the flag and saves the whole list at once (the result is not
    // shown).
    Q_INVOKABLE void setSelf(int row, bool isSelf);
    Q_INVOKABLE void addBlank();
    Q_INVOKABLE void remove(int row);
    // The save button's action: true when the file was written.
    Q_INVOKABLE bool save();
    // A handle clicked in the contacts picker: its thumbnail (when any) becomes a photo of its own,
    // the row is added and the whole list saved.
    Q_INVOKABLE void addPickedContact(
        const QString &name, const QString &handle, const QByteArray &thumbnail);

    [[nodiscard]] bool showingContactsPicker() const { return m_showingContactsPicker; }
    [[nodiscard]] ContactsPickerModel *contactsPicker() const { return m_picker.get(); }
    // "Add from Contacts…": opens the sheet with a new picker; nothing while it is open.
    Q_INVOKABLE void showContactsPicker();
    // The picker's Done: closes the sheet and lets its picker go.
    Q_INVOKABLE void closeContactsPicker();

Q_SIGNALS:
    void countChanged();
    void showingContactsPickerChanged();
    void contactsPickerChanged();

private:
    void storeChanged();
    // Changes one row of the store in place; nothing when it is out of range or unchanged.
    void editRow(int row, const std::function<void(EditableVIP &)> &edit, const QList<int> &roles);

    VIPStore &m_store;
    ContactsStore *m_contacts;
    SerialQueue *m_contactsQueue;
    bool m_showingContactsPicker = false;
    std::unique_ptr<ContactsPickerModel> m_picker;
    int m_lastCount = 0;
    // Set while this model changes the store itself, so the store's signal needs no reset.
    bool m_editing = false;
};

} // namespace brevane
