#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQmlIntegration>

#include <functional>
#include <memory>
#include <optional>

namespace brevane {

class ContactsStore;
class SerialQueue;

// One person the picker lists: someone with a name and at least one handle.
struct PickableContact
{
    QString id;
    QString name;
    // Phone numbers as the address book shows them, then e-mail addresses.
    QStringList handles;
    std::optional<QByteArray> thumbnail;

    bool operator==(const PickableContact &) const = default;
};

// Lets the user add VIPs by clicking a number or address of one of their
// contacts instead of typing it. Each showing of the picker makes its own
// model; a pick goes to the owner's callback, never to the VIP list itself.
// Lives on the main thread; the address book is read on the queue its owner
// hands in (the one every reader of that store shares), and a result that
// arrives after the model is gone is dropped.
//
// As a list it holds the contacts that match the search, one row each, with
// finished texts for the view (ContactsPickerView).
class ContactsPickerModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The VIP editors make a picker with their pick callback")
    Q_PROPERTY(State state READ state NOTIFY stateChanged FINAL)
    // The state by its name ("unknown", "loading", "ready", "denied", "missing"), for the view.
    Q_PROPERTY(QString stateName READ stateName NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged FINAL)
    // Said in place of the list when nobody matches.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY searchChanged FINAL)
    // The number of rows: the contacts that match the search.
    Q_PROPERTY(int count READ rowCount NOTIFY searchChanged FINAL)

public:
    // No `requesting`: the desktop's address books have no permission prompt. `missing`: there is no
    // address book to read at all, which is no refusal.
    enum class State { unknown, loading, ready, denied, missing };
    Q_ENUM(State)

    // The side of a row's round photo, in the view's units.
    static constexpr int kAvatarSide = 30;

    enum Role {
        NameRole = Qt::UserRole + 1,
        // The photo when it decodes as an image; a null image otherwise.
        PhotoRole,
        // One map per handle, in order: "text", "added", "toolTip", "accessibleName".
        HandlesRole,
    };

    using PickHandler = std::function<void(
        const QString &name, const QString &handle, const std::optional<QByteArray> &thumbnail)>;

    // `store` (null: no address book at all) and `queue`, on which every read
    // of it runs, must outlive the model; without either nothing is read.
    ContactsPickerModel(
        ContactsStore *store, SerialQueue *queue, PickHandler onPick, QObject *parent = nullptr);
    ~ContactsPickerModel() override;
    Q_DISABLE_COPY_MOVE(ContactsPickerModel)

    // Called each time the picker is shown: reads the address books anew when
    // they answer, otherwise `missing` when there are none, else `denied`.
    Q_INVOKABLE void start();

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] QString stateName() const;
    [[nodiscard]] QString search() const { return m_search; }
    void setSearch(const QString &search);
    [[nodiscard]] QString emptyText() const;

    // The result of the last successful read, ordered by name.
    [[nodiscard]] const QList<PickableContact> &contacts() const { return m_contacts; }
    // The contacts whose name or one of whose handles holds the search,
    // letter case aside, in the order of contacts().
    [[nodiscard]] QList<PickableContact> filtered() const;

    // Hands one handle of a contact to the owner, once per showing; answers
    // whether it did.
    bool pick(const PickableContact &contact, const QString &handle);
    // The same for the view: handle `handle` of row `row`.
    Q_INVOKABLE bool pick(int row, int handle);
    [[nodiscard]] bool isAdded(const PickableContact &contact, const QString &handle) const;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void stateChanged();
    void searchChanged();
    void contactsChanged();
    void addedChanged();

private:
    void load();
    void setState(State state);
    // Recomputes the rows from the contacts and the search.
    void refilter();

    ContactsStore *m_store;
    PickHandler m_onPick;
    SerialQueue *m_queue;
    State m_state = State::unknown;
    QString m_search;
    QList<PickableContact> m_contacts;
    // By contact id: the photos that decode, decoded once off the main thread.
    QHash<QString, QImage> m_photos;
    QList<PickableContact> m_rows;
    QSet<QString> m_justAdded;
};

} // namespace brevane
