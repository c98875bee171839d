// Feeds arbitrary bytes, as the unread-mail feed's server (or anyone in its place) may send them,
// through the feed check and the entry reader, and checks what each answer promises.

#include "core/mail/email_vip_match.h"
#include "core/mail/gmail_atom_feed.h"
#include "fuzz/fuzz_check.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace brevane;

namespace {

// Decoded element texts were trimmed before their entities were decoded, and no entity stands for
// white space.
void checkTrimmed(const std::optional<QString> &value)
{
    if (value)
        FUZZ_CHECK(value->trimmed() == *value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    if (GmailAtomFeed::isFeedDocument(text))
        FUZZ_CHECK(text.contains(QStringLiteral("<feed")));

    const QList<GmailAtomFeed::Entry> entries = GmailAtomFeed::entries(text);
    FUZZ_CHECK(entries.size() == text.count(QStringLiteral("<entry>")));
    // Ids made from an entry's digest must come out the same on the next read.
    FUZZ_CHECK(GmailAtomFeed::entries(text) == entries);

    const QStringList vips {QStringLiteral("vip.test"), QStringLiteral("ann@example.test")};
    for (const GmailAtomFeed::Entry &entry : entries) {
        checkTrimmed(entry.subject);
        checkTrimmed(entry.summary);
        checkTrimmed(entry.senderAddress);
        checkTrimmed(entry.senderName);
        if (entry.senderAddress.isEmpty())
            FUZZ_CHECK(!EmailVIPMatch::matches(entry.senderAddress, vips));
        if (entry.link)
            FUZZ_CHECK(!entry.link->contains(u'"'));
        (void)EmailVIPMatch::matches(entry.senderAddress, vips);
    }

    const std::optional<QString> title = GmailAtomFeed::element(text, u"title");
    checkTrimmed(title);
    if (title)
        FUZZ_CHECK(text.contains(QStringLiteral("</title>")));
    if (const std::optional<QString> link = GmailAtomFeed::link(text))
        FUZZ_CHECK(text.contains(QStringLiteral("<link")) && !link->contains(u'"'));
    return 0;
}
