#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace brevane {

class UserDefaults;

// One person of the user's address books, as the VIP suggestions and the
// contacts picker read them.
struct StoreContact
{
    // Stable within its store: the contact's key in the desktop's service, or
    // the file's path below the folder root.
    QString id;
    // The full name; empty when the card gives none.
    QString name;
    // As the card holds them, unnormalised, in the card's order.
    QStringList phones;
    QStringList emails;
    // The photo's bytes as stored (any image format); never fetched from
    // the network or from a file the store does not own.
    std::optional<QByteArray> thumbnail;

    bool operator==(const StoreContact &) const = default;
};

enum class ContactsAccess {
    authorized,
    denied,
    // Nothing to read at all: no folder of address books (and no service).
    // Not a refusal: the person simply keeps no contacts where Brevane looks.
    missing,
};

// A read that gave no answer: why, as a log line shows it.
struct ContactsError
{
    QString description;
};

// The user's contacts, wherever the desktop keeps them: the desktop's address
// book service or a vdir folder of .vcf files. There is no permission prompt:
// a store that answers (a folder that is readable) is authorised.
//
// Made and destroyed on the main thread. Both members may be called from any
// one thread at a time; contacts() blocks on I/O, so callers keep it off the
// main thread.
class ContactsStore
{
public:
    // Inline: the service client module derives from it without linking this layer.
    virtual ~ContactsStore() = default;

    [[nodiscard]] virtual ContactsAccess access() const = 0;
    // Every contact in the store's own order, unfiltered: contacts without a
    // name or without handles are the caller's to drop. A card that cannot be
    // read is skipped. A folder of address books that cannot be listed fails
    // the read; the service skips (and logs) a book that does not open, such
    // as an online account's out of reach.
    struct Result
    {
        QList<StoreContact> contacts;
        std::optional<ContactsError> error;
    };
    [[nodiscard]] virtual Result contacts() = 0;
};

// The vdir root: XDG_DATA_HOME/contacts, or ~/.local/share/contacts.
[[nodiscard]] QString defaultContactsFolder();
// The vdir root in use: the "contactsFolder" setting, for people who keep
// their address books elsewhere, otherwise the default.
[[nodiscard]] QString contactsFolder(const UserDefaults &defaults);

// The store the user has: the vdir folders under `folder` when they hold an
// address book, otherwise the desktop's service when it runs, otherwise the
// (empty or missing) folder. The service is reached through the client module
// at `edsModule` (by default EdsModule::defaultPath()); without it, the folder.
[[nodiscard]] std::unique_ptr<ContactsStore> makeSystemContactsStore(
    const QString &folder, const QString &edsModule = {});

} // namespace brevane
