#pragma once

#include "platform/contacts/contacts_store.h"

#include <functional>
#include <mutex>
#include <ostream>

namespace brevane {

// Readable failures in tests.
inline void PrintTo(const StoreContact &contact, std::ostream *out)
{
    *out << '{' << contact.id.toStdString() << ", " << contact.name.toStdString() << ", ["
         << contact.phones.join(QLatin1Char('|')).toStdString() << "], ["
         << contact.emails.join(QLatin1Char('|')).toStdString() << "], "
         << (contact.thumbnail ? contact.thumbnail->toBase64().toStdString() : std::string("no photo"))
         << '}';
}

// Contacts held in memory. Tests set what it answers; `onRead` runs on the
// reading thread before the answer, so a test can hold a read there. The
// fields may be changed while a worker reads them.
class FakeContactsStore final : public ContactsStore
{
public:
    [[nodiscard]] ContactsAccess access() const override
    {
        std::lock_guard lock(m_mutex);
        return m_access;
    }
    [[nodiscard]] Result contacts() override
    {
        std::function<void()> hook;
        Result result;
        {
            std::lock_guard lock(m_mutex);
            hook = m_onRead;
            result = {m_contacts, m_error};
            ++m_reads;
        }
        if (hook)
            hook();
        return result;
    }

    void setAccess(ContactsAccess access)
    {
        std::lock_guard lock(m_mutex);
        m_access = access;
    }
    void setContacts(QList<StoreContact> contacts)
    {
        std::lock_guard lock(m_mutex);
        m_contacts = std::move(contacts);
    }
    void setError(std::optional<ContactsError> error)
    {
        std::lock_guard lock(m_mutex);
        m_error = std::move(error);
    }
    void setOnRead(std::function<void()> hook)
    {
        std::lock_guard lock(m_mutex);
        m_onRead = std::move(hook);
    }
    [[nodiscard]] int reads() const
    {
        std::lock_guard lock(m_mutex);
        return m_reads;
    }

private:
    mutable std::mutex m_mutex;
    ContactsAccess m_access = ContactsAccess::authorized;
    QList<StoreContact> m_contacts;
    std::optional<ContactsError> m_error;
    std::function<void()> m_onRead;
    int m_reads = 0;
};

} // namespace brevane
