/*
 * Reads contacts from Evolution Data Server through its blocking client calls. Connecting obtains
 * the source registry, and a store exists only if that succeeded. A read then walks the enabled
 * address books, opens each one, runs the same query on it and converts the cards into plain
 * contacts. A book that fails is logged and adds nothing, while the others are still read.
 */
#include "platform/contacts/eds_contacts_store.h"

#include "platform/contacts/vcard_contact.h"
#include "platform/logging/logging.h"

#include <QDir>

#include <libebook/libebook.h>

namespace brevane {

namespace {

QString edsText(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Where the service keeps the photos it took out of its cards.
QString servicePhotoFolder()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data) + QStringLiteral("/evolution/addressbook");
}

} // namespace

struct EdsContactsStore::Private
{
    ~Private()
    {
        // The registry reference is taken over in connect() and given back here, when the store
        // goes.
        if (registry)
            g_object_unref(registry);
    }
    ESourceRegistry *registry = nullptr;
};

std::unique_ptr<EdsContactsStore> EdsContactsStore::connect()
{
    GError *error = nullptr;
    ESourceRegistry *registry = e_source_registry_new_sync(nullptr, &error);
    if (!registry) {
        qCWarning(lcMessages, "Brevane contacts: the address-book service did not answer: %s",
            error ? error->message : "unknown error");
        g_clear_error(&error);
        return nullptr;
    }
    auto d = std::make_unique<Private>();
    d->registry = registry;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<EdsContactsStore>(new EdsContactsStore(std::move(d)));
}

EdsContactsStore::EdsContactsStore(std::unique_ptr<Private> d)
    : d(std::move(d))
{ }

EdsContactsStore::~EdsContactsStore() = default;

ContactsAccess EdsContactsStore::access() const
{
    // No check is needed, since connect() hands out a store only after the service has answered.
    return ContactsAccess::authorized;
}

ContactsStore::Result EdsContactsStore::contacts()
{
    Result result;
    const QString photos = servicePhotoFolder();
    EBookQuery *query = e_book_query_any_field_contains("");
    // The string is a separate allocation, so the query can be released at once; the string serves
    // every book and is freed after the loop.
    gchar *sexp = e_book_query_to_string(query);
    e_book_query_unref(query);
    GList *sources = e_source_registry_list_enabled(d->registry, E_SOURCE_EXTENSION_ADDRESS_BOOK);
    for (GList *item = sources; item; item = item->next) {
        auto *source = static_cast<ESource *>(item->data);
        const QString book = edsText(e_source_get_uid(source));
        // Starts as null for each book, because GLib expects an error pointer to be clear before a
        // call may set it.
        GError *error = nullptr;
        // (guint32)-1: no wait for "connected", which would last the whole
        // timeout although the book already answers.
        EClient *client = e_book_client_connect_sync(source, guint32(-1), nullptr, &error);
        if (!client) {
            // An online account's book that is out of reach leaves the others readable.
            qCWarning(lcMessages, "Brevane contacts: could not open the address book %s: %s",
                qUtf8Printable(book), error ? error->message : "unknown error");
            g_clear_error(&error);
            continue;
        }
        GSList *found = nullptr;
        if (e_book_client_get_contacts_sync(E_BOOK_CLIENT(client), sexp, &found, nullptr, &error)) {
            for (GSList *entry = found; entry; entry = entry->next) {
                auto *contact = E_CONTACT(entry->data);
                const QString uid =
                    edsText(static_cast<const char *>(e_contact_get_const(contact, E_CONTACT_UID)));
                // A card's UID is only meant to be unique within its book, so the book's UID goes
                // in front: card "7" of book "home" gets the id "home/7".
                result.contacts.append(contactFromEContact(contact, book + QLatin1Char('/') + uid, photos));
            }
            // The converted contacts hold their own copies of text and photo bytes, so the cards
            // can be released with the list.
            g_slist_free_full(found, g_object_unref);
        } else {
            qCWarning(lcMessages, "Brevane contacts: could not read the address book %s: %s",
                qUtf8Printable(book), error ? error->message : "unknown error");
            g_clear_error(&error);
        }
        // Reached whether the query succeeded or failed, so each opened client is released before
        // the next book.
        g_object_unref(client);
    }
    g_list_free_full(sources, g_object_unref);
    g_free(sexp);
    return result;
}

} // namespace brevane
