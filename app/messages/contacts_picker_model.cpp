#include "app/messages/contacts_picker_model.h"

#include "platform/contacts/contacts_store.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/logging/logging.h"

#include <QPointer>

#include <algorithm>

namespace brevane {
namespace {

// Only spaces and tabs: a line break typed into the field stays significant.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString pickKey(const PickableContact &contact, const QString &handle)
{
    return contact.id + QLatin1Char('|') + handle;
}

} // namespace

ContactsPickerModel::ContactsPickerModel(ContactsStore *store, PickHandler onPick, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_onPick(std::move(onPick))
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.brevane.contacts")))
{ }

// The queue drains first: a read under way ends before the model is gone,
// and its result, queued for a model that no longer exists, is dropped.
ContactsPickerModel::~ContactsPickerModel() = default;

void ContactsPickerModel::start()
{
    if (m_store && m_store->access() == ContactsAccess::authorized)
        load();
    else
        setState(State::denied);
}

void ContactsPickerModel::load()
{
    setState(State::loading);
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
        for (StoreContact &contact : read.contacts) {
            QStringList handles = contact.phones + contact.emails;
            if (contact.name.isEmpty() || handles.isEmpty())
                continue;
            list.append({contact.id, contact.name, std::move(handles), std::move(contact.thumbnail)});
        }
        // The desktop keeps no preferred order for people: by name, as the
        // user's language sorts it.
        std::stable_sort(list.begin(), list.end(), [](const PickableContact &a, const PickableContact &b) {
            return QString::localeAwareCompare(a.name, b.name) < 0;
        });
        MainQueue::async([model, list = std::move(list)] {
            if (!model)
                return;
            model->m_contacts = list;
            Q_EMIT model->contactsChanged();
            // The empty text depends on whether anybody was found.
            Q_EMIT model->searchChanged();
            model->setState(State::ready);
        });
    });
}

void ContactsPickerModel::setState(State state)
{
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
    Q_EMIT searchChanged();
}

QString ContactsPickerModel::emptyText() const
{
    if (m_contacts.isEmpty())
        return QStringLiteral("No contacts with a phone or email found.");
    return QStringLiteral("No matches for “") + m_search + QStringLiteral("”.");
}

QList<PickableContact> ContactsPickerModel::filtered() const
{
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
    if (m_onPick)
        m_onPick(contact.name, handle, contact.thumbnail);
    // Marked even when the owner could not keep the photo: the VIP was added.
    m_justAdded.insert(key);
    Q_EMIT addedChanged();
    return true;
}

bool ContactsPickerModel::isAdded(const PickableContact &contact, const QString &handle) const
{
    return m_justAdded.contains(pickKey(contact, handle));
}

} // namespace brevane
