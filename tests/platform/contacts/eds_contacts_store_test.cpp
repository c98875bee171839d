#include "platform/contacts/eds_contacts_store.h"
#include "tests/fakes/fake_contacts_store.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <libebook/libebook.h>

#include <gtest/gtest.h>

// The address-book service's libraries are built without frame pointers:
// full stacks let the leak check see (and the suppression file name) the
// library that keeps an allocation for the life of the process.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// A session bus of its own with a temporary home, on which the desktop's
// address-book service is activated on first use: the service writes its
// files under that home, never into the real one. One per test process.
class EdsContactsStoreTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_home = new QTemporaryDir;
        for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const QString path = s_home->path() + u"/"_s + QString::fromLatin1(name).toLower();
            QDir().mkpath(path);
            qputenv(name, (QByteArrayView(name) == "HOME" ? s_home->path() : path).toUtf8());
        }
        s_bus = new QProcess;
        s_bus->setStandardErrorFile(QProcess::nullDevice());
        s_bus->start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        ASSERT_TRUE(s_bus->waitForReadyRead(10'000));
        const QByteArray address = s_bus->readLine().trimmed();
        ASSERT_FALSE(address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }
    static void TearDownTestSuite()
    {
        // GLib ends a process whose session bus goes away (SIGTERM) unless told otherwise.
        if (GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(bus, FALSE);
            g_object_unref(bus);
        }
        s_bus->terminate();
        (void)s_bus->waitForFinished(10'000);
        delete s_bus;
        delete s_home;
    }

    void SetUp() override
    {
        m_store = EdsContactsStore::connect();
        ASSERT_TRUE(m_store) << "the address-book service did not answer on the private bus";
        GError *error = nullptr;
        m_registry = e_source_registry_new_sync(nullptr, &error);
        ASSERT_TRUE(m_registry);
        ESource *personal = e_source_registry_ref_builtin_address_book(m_registry);
        m_bookId = QString::fromUtf8(e_source_get_uid(personal));
        m_client = E_BOOK_CLIENT(e_book_client_connect_sync(personal, guint32(-1), nullptr, &error));
        g_object_unref(personal);
        ASSERT_TRUE(m_client) << (error ? error->message : "");
    }
    void TearDown() override
    {
        m_store.reset();
        if (m_client)
            g_object_unref(m_client);
        if (m_registry)
            g_object_unref(m_registry);
    }

    // Written through the service's own client library, as an address book
    // program would; answers the contact's id in the store.
    QString add(const QByteArray &vcard)
    {
        EContact *contact = e_contact_new_from_vcard(vcard.constData());
        EXPECT_TRUE(contact);
        GError *error = nullptr;
        gchar *uid = nullptr;
        const bool added = e_book_client_add_contact_sync(
            m_client, contact, E_BOOK_OPERATION_FLAG_NONE, &uid, nullptr, &error);
        g_object_unref(contact);
        EXPECT_TRUE(added) << (error ? error->message : "");
        g_clear_error(&error);
        const QString id = m_bookId + u"/"_s + QString::fromUtf8(uid);
        g_free(uid);
        return id;
    }

    static inline QTemporaryDir *s_home = nullptr;
    static inline QProcess *s_bus = nullptr;
    std::unique_ptr<EdsContactsStore> m_store;
    ESourceRegistry *m_registry = nullptr;
    EBookClient *m_client = nullptr;
    QString m_bookId;
};

TEST_F(EdsContactsStoreTest, ReadsTheServicesBooksWithPhotos)
{
    EXPECT_EQ(m_store->access(), ContactsAccess::authorized);
    const QByteArray photo = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    const QString ada = add("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Lovelace;Ada;;;\r\nFN:Ada Lovelace\r\n"
                            "TEL;TYPE=CELL:+44 20 7946 0958\r\nEMAIL:ada@example.org\r\n"
                            "PHOTO;ENCODING=b;TYPE=PNG:"
        + photo.toBase64() + "\r\nEND:VCARD\r\n");
    const QString linked = add("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Linked Photo\r\nTEL:+15550100\r\n"
                               "PHOTO;VALUE=uri:file:///etc/hostname\r\nEND:VCARD\r\n");

    const ContactsStore::Result result = m_store->contacts();
    ASSERT_FALSE(result.error.has_value());
    QList<StoreContact> contacts = result.contacts;
    std::sort(contacts.begin(), contacts.end(), [](auto &a, auto &b) { return a.name < b.name; });
    const QList<StoreContact> expected {
        {ada, u"Ada Lovelace"_s, {u"+44 20 7946 0958"_s}, {u"ada@example.org"_s}, photo},
        // A file outside the service's own folder is never read.
        {linked, u"Linked Photo"_s, {u"+15550100"_s}, {}, std::nullopt},
    };
    EXPECT_EQ(contacts, expected);
}

} // namespace
} // namespace brevane
