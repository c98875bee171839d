#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Reads the unread-mail feed Gmail publishes for a mailbox that signs in with an app password. The
// feed comes from the network and is read leniently, tag by tag, never as a whole XML document: an
// entry missing a field gets a default, nothing fails. Stateless; callable from any thread.
namespace brevane::GmailAtomFeed {

struct Entry
{
    // The "id" element, else the "title" element, else a digest of the entry's own text, so that
    // an entry with neither is still recognised when a later read lists it again.
    QString id;
    // The "title" element, else "(no subject)".
    QString subject;
    // The "summary" element, else empty.
    QString summary;
    // The "email" element, else empty.
    QString senderAddress;
    // The "name" element, else the sender address.
    QString senderName;
    std::optional<QString> link;

    bool operator==(const Entry &) const = default;
};

// Whether the text is a feed document at all: its first element (after an XML declaration,
// comments and white space) is "feed". A sign-in or captive-portal page answered with status 200
// is not.
[[nodiscard]] bool isFeedDocument(QStringView text);

// The entries in document order: the text between one "<entry>" and the next (or the end).
[[nodiscard]] QList<Entry> entries(QStringView text);

// The text of the first `name` element of an entry's text: no attributes in the opening tag,
// case-sensitive, trimmed, with the five entities of the feed decoded ("&amp;" first).
[[nodiscard]] std::optional<QString> element(QStringView entry, QStringView name);

// The href of the entry's first "<link", with "&amp;" decoded and no other entity.
[[nodiscard]] std::optional<QString> link(QStringView entry);

} // namespace brevane::GmailAtomFeed
