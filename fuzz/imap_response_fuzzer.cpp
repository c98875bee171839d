// Feeds arbitrary bytes, as an IMAP server may send them, through the response readers and the
// command-completion check, and checks what each answer promises: literals survive a round trip,
// a completed command stays completed as more bytes arrive, mailbox names read from a listing go
// back on the wire as one quoted line.

#include "core/mail/imap_archive_plan.h"
#include "core/mail/imap_command.h"
#include "core/mail/imap_parse.h"
#include "fuzz/fuzz_check.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace brevane;

namespace {

bool hasLineBreak(const QString &text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

// Reads a quoted string back the way a server does; none when it does not end exactly at its end.
std::optional<QString> unquoted(const QString &quoted)
{
    if (quoted.size() < 2 || !quoted.startsWith(u'"'))
        return std::nullopt;
    QString value;
    for (qsizetype i = 1; i < quoted.size(); ++i) {
        const QChar c = quoted[i];
        if (c == u'\\') {
            if (++i == quoted.size())
                return std::nullopt;
            value += quoted[i];
        } else if (c == u'"') {
            return i == quoted.size() - 1 ? std::optional<QString>(value) : std::nullopt;
        } else {
            value += c;
        }
    }
    return std::nullopt;
}

void checkQuoted(const QString &value)
{
    const QString quoted = IMAPCommand::quoted(value);
    FUZZ_CHECK(!hasLineBreak(quoted));
    QString expected = value;
    expected.remove(u'\r');
    expected.remove(u'\n');
    FUZZ_CHECK(unquoted(quoted) == expected);
}

void checkArchivePlan(const QString &mailbox)
{
    IMAPArchivePlan plan(42, mailbox);
    IMAPArchivePlan::Step step = plan.start();
    for (const bool ok : {false, true, true, false}) {
        FUZZ_CHECK(step.kind == IMAPArchivePlan::Step::Kind::send);
        FUZZ_CHECK(!hasLineBreak(step.command));
        FUZZ_CHECK(IMAPCommand::line(u"M1", step.command).count("\r\n") == 1);
        // Never the mailbox-wide form.
        FUZZ_CHECK(step.command != QStringLiteral("EXPUNGE"));
        step = plan.next(ok);
    }
    FUZZ_CHECK(step.kind == IMAPArchivePlan::Step::Kind::copiedOnly);
}

void checkFetch(const QByteArray &bytes)
{
    const QList<IMAPParse::FetchedMessage> messages = IMAPParse::fetchBlocks(bytes);
    // Every message, written back as a well-formed response, reads back the same.
    QByteArray rewritten;
    qsizetype nonEmpty = 0;
    for (const IMAPParse::FetchedMessage &message : messages) {
        FUZZ_CHECK(message.uid >= 0);
        const QByteArray literal = message.headers.toUtf8();
        FUZZ_CHECK(!literal.isEmpty());
        rewritten += "* 1 FETCH (UID " + QByteArray::number(message.uid) + " BODY[] {"
            + QByteArray::number(literal.size()) + "}\r\n" + literal + ")\r\n";
        ++nonEmpty;
    }
    FUZZ_CHECK(IMAPParse::fetchBlocks(rewritten) == messages);
    FUZZ_CHECK(nonEmpty <= bytes.count("\r\n"));
}

void checkCompletion(const QByteArray &bytes)
{
    const std::optional<bool> status = IMAPCommand::taggedStatus(bytes, u"M7");
    if (status) {
        // Once the tagged line is found, later bytes cannot change the answer.
        FUZZ_CHECK(IMAPCommand::taggedStatus(bytes + "\r\nM7 OK\r\nM7 NO\r\n", u"M7") == status);
    } else {
        // An incomplete response is a prefix of whatever follows; a tagged status after a complete
        // line and outside any literal ends it.
        FUZZ_CHECK(!IMAPCommand::taggedStatus(bytes.first(bytes.size() / 2), u"M7").has_value());
    }
    (void)IMAPCommand::hasContinuation(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = IMAPCommand::responseText(bytes);

    checkFetch(bytes);
    checkCompletion(bytes);

    (void)IMAPParse::searchUIDs(text);
    const IMAPParse::MailboxStatus status = IMAPParse::selectStatus(text);
    if (status.uidValidity)
        FUZZ_CHECK(text.contains(QStringLiteral("UIDVALIDITY"), Qt::CaseInsensitive));

    const QString failure = IMAPCommand::failureText(text);
    FUZZ_CHECK(!failure.isEmpty());
    FUZZ_CHECK(!failure.contains(QStringLiteral("\r\n")));

    const QStringList preference {QStringLiteral("\\Archive"), QStringLiteral("\\All")};
    for (const std::optional<QString> &mailbox :
        {IMAPParse::specialUseMailbox(text, preference), IMAPParse::namedMailbox(text, u"Archive")}) {
        if (!mailbox)
            continue;
        FUZZ_CHECK(!mailbox->isEmpty());
        FUZZ_CHECK(!mailbox->contains(QStringLiteral("\r\n")));
        checkQuoted(*mailbox);
        checkArchivePlan(*mailbox);
    }
    if (const auto named = IMAPParse::namedMailbox(text, u"Archive"))
        FUZZ_CHECK(named->compare(QStringLiteral("Archive"), Qt::CaseInsensitive) == 0);

    checkQuoted(text);
    const QString login = IMAPCommand::login(text, text);
    FUZZ_CHECK(!hasLineBreak(login));
    FUZZ_CHECK(!hasLineBreak(IMAPCommand::authenticateXOAUTH2(text, text)));
    return 0;
}
