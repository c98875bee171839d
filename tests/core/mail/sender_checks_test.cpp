/*
 * Checks two decisions about who a message is from: whether the sender matches an entry of the VIP
 * list, and what the authentication results say about the From address. Both are plain functions
 * of their arguments, so the rows are independent and may be reordered. Many rows are near misses,
 * because matching too loosely would let a stranger pass for a known sender.
 */
#include "core/mail/email_vip_match.h"
#include "core/mail/sender_auth.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

TEST(EmailVIPMatch, AddressAndDomainEntries)
{
    const struct
    {
        QString sender;
        QString entry;
        bool matches;
    } rows[] = {
        {u"  Ann@Example.COM \n"_s, u"ann@example.com"_s, true},
        {u"ann@example.com"_s, u" ANN@EXAMPLE.COM\t"_s, true},
        {u"ann+news@example.com"_s, u"ann@example.com"_s, true},
        {u"ann@example.com"_s, u"ann+other@example.com"_s, true},
        {u"ann+a+b@example.com"_s, u"ann+c@example.com"_s, true},
        {u"+ann@example.com"_s, u"+ann@example.com"_s, true},
        {u"+ann@example.com"_s, u"ann@example.com"_s, false},
        {u"bob@example.com"_s, u"ann@example.com"_s, false},
        {u"ann@mail.example.com"_s, u"ann@example.com"_s, false},
        {u"ann@example.com"_s, u"example.com"_s, true},
        {u"ann@example.com"_s, u"@example.com"_s, true},
        {u"ann@mail.example.com"_s, u"example.com"_s, true},
        {u"ann@a.b.example.com"_s, u"@Example.com"_s, true},
        {u"ann@badexample.com"_s, u"example.com"_s, false},
        {u"ann@example.com.evil"_s, u"example.com"_s, false},
        {u"ann@example.com"_s, u"@"_s, false},
        {u"ann@example.com"_s, u"ann@"_s, false},
        {u"ann@example.com"_s, u"  "_s, false},
        {u"  "_s, u"example.com"_s, false},
        {u"example.com"_s, u"example.com"_s, false},
        {u"ann@"_s, u"ann@"_s, false},
        {u"@example.com"_s, u"example.com"_s, false},
        {u"+@example.com"_s, u"example.com"_s, true},
        {u"a@b@example.com"_s, u"example.com"_s, true},
        {u"a@b@example.com"_s, u"a@b@example.com"_s, true},
        {u"a@b@example.com"_s, u"b@example.com"_s, false},
        // Look-alikes that Unicode case mapping or IDNA mapping would turn into the VIP's letters:
        // the Kelvin sign (U+212A), a full-width k, a Cyrillic a.
        {u"boss@\u212Aip.test"_s, u"boss@kip.test"_s, false},
        {u"boss@\u212Aip.test"_s, u"kip.test"_s, false},
        {u"\u212Aate@kip.test"_s, u"kate@kip.test"_s, false},
        {u"boss@\uFF4Bip.test"_s, u"kip.test"_s, false},
        {u"boss@p\u0430ypal.test"_s, u"paypal.test"_s, false},
        // International domains compare in their ASCII form, either way round.
        {u"ann@b\u00FCcher.test"_s, u"ann@xn--bcher-kva.test"_s, true},
        {u"ann@mail.xn--bcher-kva.test"_s, u"B\u00DCCHER.test"_s, true},
        {u"ann@B\u00DCCHER.test"_s, u"b\u00FCcher.test"_s, false},
        // A non-ASCII local part is compared as written.
        {u"\u00E9mile@example.com"_s, u"\u00E9mile@example.com"_s, true},
        {u"\u00C9mile@example.com"_s, u"\u00E9mile@example.com"_s, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE((r.sender + u" ~ "_s + r.entry).toStdString());
        EXPECT_EQ(EmailVIPMatch::matches(r.sender, r.entry), r.matches);
    }
    EXPECT_FALSE(EmailVIPMatch::matches(u"ann@example.com", QStringList()));
    // With a list, one matching entry is enough. An empty list or a blank entry matches nobody.
    EXPECT_TRUE(EmailVIPMatch::matches(u"ann@example.com", QStringList {u"bob@x.org"_s, u"example.com"_s}));
    EXPECT_FALSE(EmailVIPMatch::matches(u"ann@example.com", QStringList {u"bob@x.org"_s, u""_s}));
}

TEST(SenderAuth, FirstDmarcClauseDecides)
{
    // Has passing dkim and spf results but no dmarc clause. Used alone it must give unknown, and
    // as a prefix it shows that other clauses are skipped.
    const QString server =
        u"mx.example.net; dkim=pass header.d=example.com; spf=pass smtp.mailfrom=example.com"_s;
    const struct
    {
        const char *name;
        QString from;
        QStringList values;
        SenderAuth auth;
    } rows[] = {
        {"pass for the From domain", u"ann@example.com"_s,
            {server + u"; dmarc=pass header.from=EXAMPLE.com"_s}, SenderAuth::pass},
        {"pass for another domain", u"ann@example.com"_s, {server + u"; dmarc=pass header.from=other.org"_s},
            SenderAuth::fail},
        {"pass without header.from", u"ann@example.com"_s, {server + u"; dmarc=pass"_s}, SenderAuth::pass},
        {"quoted header.from", u"ann@Example.com"_s, {u"mx; dmarc=pass header.from=\"example.com\""_s},
            SenderAuth::pass},
        {"blanks around the equals sign", u"ann@example.com"_s,
            {u"mx; DMARC = Fail (p=none) header.from = x"_s}, SenderAuth::fail},
        {"none", u"ann@example.com"_s, {u"mx; dmarc=none"_s}, SenderAuth::unknown},
        {"temperror", u"ann@example.com"_s, {u"mx; dmarc=temperror"_s}, SenderAuth::unknown},
        {"empty result", u"ann@example.com"_s, {u"mx; dmarc= ; dmarc=pass"_s}, SenderAuth::unknown},
        {"no dmarc clause", u"ann@example.com"_s, {server}, SenderAuth::unknown},
        {"no values", u"ann@example.com"_s, {}, SenderAuth::unknown},
        {"second value decides", u"ann@example.com"_s, {server, u"mx2; dmarc=fail"_s}, SenderAuth::fail},
        {"first clause of a value decides", u"ann@example.com"_s, {u"mx; dmarc=pass; dmarc=fail"_s},
            SenderAuth::pass},
        {"only inside a comment", u"ann@example.com"_s, {u"mx (dmarc=pass); spf=pass"_s},
            SenderAuth::unknown},
        {"after a ; inside quotes", u"ann@example.com"_s, {u"mx; x=\"a; dmarc=pass\""_s},
            SenderAuth::unknown},
        {"escaped quote inside quotes", u"ann@example.com"_s, {u"mx; x=\"a\\\"; dmarc=pass\"; dmarc=fail"_s},
            SenderAuth::fail},
        {"unclosed comment ends the walk", u"ann@example.com"_s, {u"mx; (dmarc=fail"_s, u"mx; dmarc=pass"_s},
            SenderAuth::unknown},
        {"From without at sign", u"example.com"_s, {u"mx; dmarc=pass"_s}, SenderAuth::unknown},
        {"not the first word", u"ann@example.com"_s, {u"mx; x dmarc=fail"_s}, SenderAuth::unknown},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(evaluateSenderAuth(r.from, r.values), r.auth);
    }
}

} // namespace
} // namespace brevane
