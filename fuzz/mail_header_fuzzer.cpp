// Feeds arbitrary header blocks, as any sender may write them, through the header-field readers,
// the encoded-word decoder, the From parser, the links and the sender checks, and checks what each
// answer promises.

#include "core/mail/email_vip_match.h"
#include "core/mail/imap_parse_headers.h"
#include "core/mail/sender_auth.h"
#include "fuzz/fuzz_check.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace brevane;

namespace {

bool hasWhiteSpace(const QString &text)
{
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isSpace(c))
            return true;
    }
    return false;
}

void checkAddress(const QString &value)
{
    const std::optional<IMAPParse::Address> address = IMAPParse::parseFrom(value);
    if (!address)
        return;
    FUZZ_CHECK(IMAPParse::isPlausibleAddress(address->email));
    FUZZ_CHECK(!hasWhiteSpace(address->email));
    if (address->name) {
        FUZZ_CHECK(!address->name->isEmpty());
        FUZZ_CHECK(address->name->trimmed() == *address->name);
        FUZZ_CHECK(!address->name->contains(QStringLiteral("  ")));
    }
    // A parsed sender with an ASCII domain is always its own VIP, by address and by domain. (Other
    // domains must be written as IDNA gives them back, or they match nothing, not even themselves.)
    const QString domain = address->email.sliced(address->email.lastIndexOf(u'@') + 1);
    const bool ascii = std::all_of(domain.begin(), domain.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        FUZZ_CHECK(EmailVIPMatch::matches(address->email, address->email));
        FUZZ_CHECK(EmailVIPMatch::matches(address->email, domain));
    }
}

void checkLinks(const QString &messageID)
{
    const QString gmailPrefix = QStringLiteral("https://mail.example/mail/#search/rfc822msgid%3A");
    if (const auto link = IMAPParse::gmailLink(messageID, QStringLiteral("mail.example"))) {
        FUZZ_CHECK(link->startsWith(gmailPrefix));
        for (QChar c : link->sliced(gmailPrefix.size()))
            FUZZ_CHECK(c.unicode() >= 0x80 || c.isLetterOrNumber() || c == u'%');
    }
    if (const auto link = IMAPParse::appleMailLink(messageID)) {
        FUZZ_CHECK(
            link->startsWith(QStringLiteral("message://%3C")) && link->endsWith(QStringLiteral("%3E")));
        for (QChar c : *link)
            FUZZ_CHECK(!hasWhiteSpace(QString(c)) && c != u'<' && c != u'>' && c != u'"');
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString block = QString::fromUtf8(bytes);

    for (const QString &name : {QStringLiteral("From"), QStringLiteral("Subject"),
             QStringLiteral("Message-ID"), QStringLiteral("Authentication-Results")}) {
        const QStringList values = IMAPParse::headerValues(name, block);
        FUZZ_CHECK(IMAPParse::headerValue(name, block)
            == (values.isEmpty() ? std::nullopt : std::optional(values.first())));
        for (const QString &value : values)
            FUZZ_CHECK(!value.contains(QStringLiteral("\r\n")));
    }

    // The whole input stands for one field value too, so the fuzzer need not find a field name first.
    const QString decoded = IMAPParse::decodeEncodedWords(block);
    if (!block.contains(QStringLiteral("=?")))
        FUZZ_CHECK(decoded == block);

    const std::optional<QString> stripped = IMAPParse::stripComments(block);
    if (stripped) {
        FUZZ_CHECK(stripped->size() <= block.size());
        FUZZ_CHECK(IMAPParse::stripComments(*stripped).has_value());
    }

    checkAddress(block);
    checkLinks(block);

    const QStringList results = IMAPParse::headerValues(u"Authentication-Results", block);
    const SenderAuth auth = evaluateSenderAuth(block, results.isEmpty() ? QStringList {block} : results);
    if (!block.contains(u'@'))
        FUZZ_CHECK(auth == SenderAuth::unknown);
    (void)EmailVIPMatch::matches(block, block);
    return 0;
}
