/*
 * Reads the address book on a queue, turns the people found into list rows and passes each picked
 * handle to a callback. start() checks access and load() does the slow work on the queue, then
 * hands finished contacts and photos to the main queue, where model state is changed. The full
 * contact list stays apart from the rows, so a search change refilters in memory without another
 * read. Picks are remembered by contact and handle, which blocks repeats and drives the added
 * marks in the row data.
 */
#include "app/messages/contacts_picker_model.h"

#include "platform/contacts/contacts_store.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/logging/logging.h"

#include <QImage>
#include <QMetaEnum>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace brevane {
namespace {

// Only spaces and tabs: a line break typed into the field stays significant.
QString trimSpacesAndTabs(const QString &text)
{
    // Text made only of blanks moves start up to end, so the second loop does not run and the
    // result is empty.
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Identifies a pick by person and handle together: two contacts sharing one number are marked
// separately, and contact "7" with handle "a@b" gives "7|a@b".
QString pickKey(const PickableContact &contact, const QString &handle)
{
    return contact.id + QLatin1Char('|') + handle;
}

// The photo as the view draws it; null when the bytes are no image. Kept at
// twice the avatar's side, enough for a high-density screen, so that a large
// photo costs no more than a small one.
QImage avatarImage(const QByteArray &bytes)
{
    const QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return image;
    const int side = 2 * ContactsPickerModel::kAvatarSide;
    // Scaling needs both sides above 60 pixels, and expanding keeps the shorter side at 60:
    // 200x100 becomes 120x60, while 200x50 stays as it is.
    return image.width() > side && image.height() > side
        ? image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
        : image;
}

} // namespace

ContactsPickerModel::ContactsPickerModel(
    ContactsStore *store, SerialQueue *queue, PickHandler onPick, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(store)
    , m_onPick(std::move(onPick))
    , m_queue(queue)
{ }

// A read under way goes on after the model is gone; its result, queued for a
// model that no longer exists, is dropped.
ContactsPickerModel::~ContactsPickerModel() = default;

void ContactsPickerModel::start()
{
    // A null store or queue counts as missing, so load() can use both without checking them again.
    const ContactsAccess access = m_store && m_queue ? m_store->access() : ContactsAccess::missing;
    if (access == ContactsAccess::authorized)
        load();
    else
        setState(access == ContactsAccess::missing ? State::missing : State::denied);
}

void ContactsPickerModel::load()
{
    setState(State::loading);
    // The job holds the store pointer itself and tests the guarded model pointer only on the main
    // queue, so it never touches the model from the worker.
    m_queue->async([model = QPointer<ContactsPickerModel>(this), store = m_store] {
        ContactsStore::Result read = store->contacts();
        if (read.error) {
            qCWarning(
                lcMessages, "Brevane: Contacts fetch failed: %s", qUtf8Printable(read.error->description));
            MainQueue::async([model] {
                if (model)
                    model->setState(State::denied);
            });
            return;
        }
        QList<PickableContact> list;
        QHash<QString, QImage> photos;
        for (StoreContact &contact : read.contacts) {
            // This order fixes the handle numbers that pick(int, int) takes: with two phones and
            // one address, the address is handle 2.
            QStringList handles = contact.phones + contact.emails;
            if (contact.name.isEmpty() || handles.isEmpty())
                continue;
            if (contact.thumbnail) {
                if (QImage photo = avatarImage(*contact.thumbnail); !photo.isNull())
                    photos.insert(contact.id, std::move(photo));
            }
            // The thumbnail is moved out here, so the photo has to be decoded before this line.
            list.append({contact.id, contact.name, std::move(handles), std::move(contact.thumbnail)});
        }
        // The desktop keeps no preferred order for people: by name, as the
        // user's language sorts it.
        std::stable_sort(list.begin(), list.end(), [](const PickableContact &a, const PickableContact &b) {
            // The sort is stable, so contacts with equal names keep the order the store gave them.
            return QString::localeAwareCompare(a.name, b.name) < 0;
        });
        MainQueue::async([model, list = std::move(list), photos = std::move(photos)] {
            if (!model)
                return;
            model->m_contacts = list;
            model->m_photos = photos;
            Q_EMIT model->contactsChanged();
            // Emits searchChanged: the empty text depends on whether anybody was found.
            model->refilter();
            // Set last, so a view reacting to ready already finds the contacts, photos and rows in
            // place.
            model->setState(State::ready);
        });
    });
}

QString ContactsPickerModel::stateName() const
{
    return QString::fromLatin1(QMetaEnum::fromType<State>().valueToKey(int(m_state)));
}

void ContactsPickerModel::setState(State state)
{
    // An unchanged state emits nothing; a repeated start() from ready still signals twice, once
    // for loading and once for the outcome.
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void ContactsPickerModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    refilter();
}

void ContactsPickerModel::refilter()
{
    beginResetModel();
    m_rows = filtered();
    endResetModel();
    // Emitted after the reset because count and the empty text use this signal too and must be
    // read against the new rows.
    Q_EMIT searchChanged();
}

QString ContactsPickerModel::emptyText() const
{
    if (m_contacts.isEmpty())
        return QStringLiteral("No contacts with a phone or email found.");
    // Quotes the search as typed, including outer blanks that filtered() ignores.
    return QStringLiteral("No matches for “") + m_search + QStringLiteral("”.");
}

QList<PickableContact> ContactsPickerModel::filtered() const
{
    // The search "  Ann " becomes "ann" and so also finds "Joanna"; a search of blanks alone lists
    // everybody.
    const QString query = trimSpacesAndTabs(m_search).toLower();
    if (query.isEmpty())
        return m_contacts;
    QList<PickableContact> found;
    for (const PickableContact &contact : m_contacts) {
        const bool matches = contact.name.toLower().contains(query)
            || std::any_of(contact.handles.cbegin(), contact.handles.cend(),
                [&](const QString &handle) { return handle.toLower().contains(query); });
        if (matches)
            found.append(contact);
    }
    return found;
}

bool ContactsPickerModel::pick(const PickableContact &contact, const QString &handle)
{
    const QString key = pickKey(contact, handle);
    if (m_justAdded.contains(key))
        return false;
    // A missing callback does not stop the pick: it is still marked and reported as done.
    if (m_onPick)
        m_onPick(contact.name, handle, contact.thumbnail);
    // Marked even when the owner could not keep the photo: the VIP was added.
    m_justAdded.insert(key);
    Q_EMIT addedChanged();
    return true;
}

bool ContactsPickerModel::pick(int row, int handle)
{
    if (row < 0 || row >= m_rows.size() || handle < 0 || handle >= m_rows.at(row).handles.size())
        return false;
    // A copy: the owner's callback may change what the rows hold.
    const PickableContact contact = m_rows.at(row);
    if (!pick(contact, contact.handles.at(handle)))
        return false;
    // The rows are searched again by id because the callback may have moved or removed the picked
    // one; only the handles role depends on the added marks.
    for (qsizetype each = 0; each < m_rows.size(); ++each) {
        if (m_rows.at(each).id == contact.id)
            Q_EMIT dataChanged(index(int(each)), index(int(each)), {HandlesRole});
    }
    return true;
}

int ContactsPickerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ContactsPickerModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PickableContact &contact = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return contact.name;
    case PhotoRole:
        // A contact without a decodable photo has no entry, so the lookup yields a null image.
        return m_photos.value(contact.id);
    case HandlesRole: {
        QVariantList lines;
        for (const QString &handle : contact.handles) {
            // Worked out on each request, so a dataChanged for this role is enough to refresh the
            // texts.
            const bool added = isAdded(contact, handle);
            lines.append(QVariantMap {
                {QStringLiteral("text"), handle},
                {QStringLiteral("added"), added},
                {QStringLiteral("toolTip"),
                    added ? QStringLiteral("Added")
                          : QStringLiteral("Add ") + contact.name + QStringLiteral(" (") + handle
                            + QStringLiteral(") as a VIP")},
                {QStringLiteral("accessibleName"),
                    added ? contact.name + QStringLiteral(", ") + handle + QStringLiteral(", added")
                          : QStringLiteral("Add ") + contact.name + QStringLiteral(", ") + handle
                            + QStringLiteral(", as a VIP")},
            });
        }
        return lines;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> ContactsPickerModel::roleNames() const
{
    return {{NameRole, "name"}, {PhotoRole, "photo"}, {HandlesRole, "handles"}};
}

bool ContactsPickerModel::isAdded(const PickableContact &contact, const QString &handle) const
{
    return m_justAdded.contains(pickKey(contact, handle));
}

} // namespace brevane
