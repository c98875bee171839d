/*
 * Checks how mail accounts are read from JSON, written back, and turned into server settings.
 * Decoding accepts a list of accounts or an older form with one mailbox at the top level, and
 * keeps fields mostly as read. Encoding trims, drops what doesn't apply, and repeats the first
 * account at the top level. Host, port and sign-in method are settled only when the resolving
 * methods are asked, so a decoded account may still hold a port out of range.
 */
#include "core/mail/email_account.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// Invalid JSON ends up as an empty object, so a slip in a literal looks like an empty file rather
// than a parse error.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

EmailAccount gmail(const char *id, bool oauth)
{
    return {QString::fromUtf8(id), QStringLiteral("a@example.test"), EmailProvider::gmail, oauth};
}

TEST(EmailAccountStore, DecodeReadsAccountsOrTheSingleMailboxForm)
{
    using P = EmailProvider;
    struct Case
    {
        const char *name;
        const char *file;
        // Members left out at the end of an expected account take the defaults of EmailAccount.
        QList<EmailAccount> accounts;
        QStringList vips;
    };
    // An accounts array wins even when empty, so the top-level address is then ignored; [1] holds
    // no objects and falls back to that address under legacyID. Sign-in by OAuth stays with one
    // account: "i" is iCloud and loses it, "g1" counts as Gmail for lack of a provider and keeps
    // it, "g2" comes second and loses it. Spelling is exact, so "Fastmail" reads as Gmail and
    // "OAuth" as password. A port given as text is dropped, and one entry that isn't a string
    // empties the whole VIP list.
    const Case cases[] = {
        {"accounts win over the top-level copy",
            R"({"accounts":[{"id":"a1","address":"x@y.test","provider":"icloud","auth":"password"}],
                "address":"top@y.test","provider":"gmail","vips":[" boss@y.test\t",""]})",
            {{QStringLiteral("a1"), QStringLiteral("x@y.test"), P::icloud}},
            {QStringLiteral(" boss@y.test\t"), QString()}},
        {"empty accounts with a top-level address", R"({"accounts":[],"address":"top@y.test"})", {}, {}},
        {"objects without an id are dropped",
            R"({"accounts":[{"address":"no-id@y.test"},{"id":"","address":"e@y.test"},{"id":"b","address":" b@y.test "}]})",
            {{QStringLiteral("b"), QStringLiteral(" b@y.test ")}}, {}},
        {"auth and provider spelt otherwise",
            R"({"accounts":[{"id":"c","provider":"Fastmail","auth":"OAuth"},{"id":"d"}]})",
            {{QStringLiteral("c"), {}, P::gmail}, {QStringLiteral("d"), {}, P::gmail}}, {}},
        {"only the first gmail keeps Google sign-in",
            R"({"accounts":[{"id":"i","provider":"icloud","auth":"oauth"},{"id":"g1","auth":"oauth"},
                            {"id":"g2","provider":"gmail","auth":"oauth"}]})",
            {{QStringLiteral("i"), {}, P::icloud, false}, {QStringLiteral("g1"), {}, P::gmail, true},
                {QStringLiteral("g2"), {}, P::gmail, false}},
            {}},
        {"host and port kept as read whatever the provider",
            R"({"accounts":[{"id":"h","provider":"yahoo","host":" mx ","port":70000},{"id":"k","port":"143"}]})",
            {{QStringLiteral("h"), {}, P::yahoo, false, QStringLiteral(" mx "), 70000},
                {QStringLiteral("k")}},
            {}},
        {"single-mailbox form",
            R"({"address":"old@y.test","provider":"custom","host":"imap.y.test","port":1993,
                                    "auth":"password","appPassword":"secret","vips":["v@y.test"]})",
            {{EmailAccount::legacyID, QStringLiteral("old@y.test"), P::custom, false,
                QStringLiteral("imap.y.test"), 1993}},
            {QStringLiteral("v@y.test")}},
        {"single-mailbox form without an address", R"({"address":"","vips":["v@y.test"]})", {},
            {QStringLiteral("v@y.test")}},
        {"accounts not an array of objects falls back", R"({"accounts":[1],"address":"old@y.test"})",
            {{EmailAccount::legacyID, QStringLiteral("old@y.test")}}, {}},
        {"vips not all strings", R"({"vips":["a@y.test",3]})", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const EmailAccountStore::Decoded decoded = EmailAccountStore::decode(json(c.file));
        // Untrimmed addresses and hosts are expected here, since decoding doesn't clean them.
        EXPECT_EQ(decoded.accounts, c.accounts);
        EXPECT_EQ(decoded.vips, c.vips);
    }
}

TEST(EmailAccountStore, EncodeWritesTrimmedFieldsAndNeverAPassword)
{
    // OAuth is set on a custom provider, where it doesn't apply, so "password" must be written.
    EmailAccount custom {QStringLiteral("c1"), QStringLiteral(" me@y.test\t"), EmailProvider::custom, true,
        QStringLiteral("  imap.y.test "), 1993};
    // A blank host and a port above 65535 are both left out of the written object.
    EmailAccount outOfRange {
        QStringLiteral("c2"), {}, EmailProvider::custom, false, QStringLiteral("  "), 70000};
    // Host and port belong to custom accounts only, so these two must not appear in the output.
    EmailAccount nonCustom {QStringLiteral("f"), QStringLiteral("f@y.test"), EmailProvider::fastmail, false,
        QStringLiteral("ignored.test"), 143};
    // The Gmail account is last in the list but the first of its provider, so it keeps OAuth.
    // Among the VIPs, blank entries go and the rest are trimmed, but duplicates stay.
    const QJsonObject written = EmailAccountStore::encode({custom, outOfRange, nonCustom, gmail("g", true)},
        {QStringLiteral(" boss@y.test\t"), QStringLiteral("   "), QString(), QStringLiteral("x@y.test"),
            QStringLiteral("x@y.test")});
    // The top-level fields copy the first account, "c1", after trimming. QJsonObject compares by
    // key, so the order of fields here is free, while the order inside the arrays counts.
    const QJsonObject expected = json(R"({
        "version": 2,
        "accounts": [
            {"id":"c1","address":"me@y.test","provider":"custom","auth":"password","host":"imap.y.test","port":1993},
            {"id":"c2","address":"","provider":"custom","auth":"password"},
            {"id":"f","address":"f@y.test","provider":"fastmail","auth":"password"},
            {"id":"g","address":"a@example.test","provider":"gmail","auth":"oauth"}
        ],
        "vips": ["boss@y.test","x@y.test","x@y.test"],
        "address":"me@y.test","provider":"custom","auth":"password","host":"imap.y.test","port":1993
    })");
    EXPECT_EQ(written, expected) << QJsonDocument(written).toJson().toStdString();

    const QJsonObject empty = EmailAccountStore::encode({}, {});
    // Without accounts there is nothing to copy, so the top-level address fields are missing
    // rather than empty.
    EXPECT_EQ(empty, json(R"({"version":2,"accounts":[],"vips":[]})"));

    // What is written reads back as the normalised accounts (less what is not written back).
    const QList<EmailAccount> read = EmailAccountStore::decode(written).accounts;
    // Must stop the test on a mismatch, because the lines below index the list.
    ASSERT_EQ(read.size(), 4);
    EXPECT_EQ(read[0].resolvedHost(), QStringLiteral("imap.y.test"));
    // The out-of-range 70000 was never written, so it comes back as no port at all.
    EXPECT_EQ(read[1].customPort, std::nullopt);
    EXPECT_FALSE(read[0].usesOAuth);
    EXPECT_TRUE(read[3].usesOAuth);
}

TEST(EmailAccount, ResolvedServerNamesAndLabels)
{
    using P = EmailProvider;
    struct Case
    {
        EmailAccount account;
        QString host;
        // Narrower than the stored port: 65536 would wrap to 0 in this type, so the range has to
        // be checked before converting.
        quint16 port;
        QString keychainAccount;
        QString displayName;
        bool oauth;
    };
    // Ports 0 and 65536 both fall back to 993. A host is trimmed at its ends only, so the line
    // break inside "imap\n.y.test" stays. Known providers ignore a stored host and port, as the
    // Gmail row shows with "other.test" and 143. The account with legacyID keeps its own fixed
    // keychain name, while others get "email-password-" plus their id. OAuth takes effect for the
    // Gmail row but not for custom or iCloud, even when set.
    const Case cases[] = {
        {{QStringLiteral("1"), QStringLiteral("a@y.test"), P::custom, false,
             QStringLiteral(" \timap.y.test "), 1993},
            QStringLiteral("imap.y.test"), 1993, QStringLiteral("email-password-1"),
            QStringLiteral("a@y.test"), false},
        {{QStringLiteral("2"), {}, P::custom, true, QStringLiteral("   "), 0}, QString(), 993,
            QStringLiteral("email-password-2"), QStringLiteral("this account"), false},
        {{QStringLiteral("3"), {}, P::custom, false, QStringLiteral("imap\n.y.test"), 65536},
            QStringLiteral("imap\n.y.test"), 993, QStringLiteral("email-password-3"),
            QStringLiteral("this account"), false},
        {{EmailAccount::legacyID, QStringLiteral("g@y.test"), P::gmail, true, QStringLiteral("other.test"),
             143},
            QStringLiteral("imap.gmail.com"), 993, QStringLiteral("gmail-app-password"),
            QStringLiteral("g@y.test"), true},
        {{QStringLiteral("4"), {}, P::icloud, true}, QStringLiteral("imap.mail.me.com"), 993,
            QStringLiteral("email-password-4"), QStringLiteral("this account"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.account.id.toStdString());
        EXPECT_EQ(c.account.resolvedHost(), c.host);
        EXPECT_EQ(c.account.resolvedPort(), c.port);
        EXPECT_EQ(c.account.keychainAccount(), c.keychainAccount);
        EXPECT_EQ(c.account.displayName(), c.displayName);
        EXPECT_EQ(c.account.effectivelyUsesOAuth(), c.oauth);
    }
}

TEST(EmailProviders, SpacesLeaveOnlyPasswordsShownInGroups)
{
    using P = EmailProvider;
    // Has spaces at both ends and between the groups, so trimming alone would not give the
    // expected result.
    const QString typed = QStringLiteral(" abcd efgh ijkl mnop ");
    const struct
    {
        P provider;
        QString cleaned;
    } cases[] = {
        {P::gmail, QStringLiteral("abcdefghijklmnop")},
        {P::fastmail, QStringLiteral("abcdefghijklmnop")},
        {P::yahoo, QStringLiteral("abcdefghijklmnop")},
        {P::icloud, typed},
        {P::custom, typed},
    };
    // For iCloud and custom the text must come back untouched, outer spaces included, as a space
    // may be part of the password.
    for (const auto &c : cases)
        EXPECT_EQ(EmailProviders::cleanedAppPassword(c.provider, typed), c.cleaned) << int(c.provider);
    // Input of spaces alone becomes empty, so a check for a missing password belongs after
    // cleaning.
    EXPECT_EQ(EmailProviders::cleanedAppPassword(P::gmail, QStringLiteral("   ")), QString());
}

TEST(EmailProviders, RawValuesAreExact)
{
    // Fixes the count, since the loop below would also pass if a provider were absent from the
    // list.
    EXPECT_EQ(EmailProviders::all().size(), 5);
    for (const EmailProvider provider : EmailProviders::all())
        EXPECT_EQ(EmailProviders::fromRawValue(EmailProviders::rawValue(provider)), provider);
    EXPECT_EQ(EmailProviders::fromRawValue(QStringLiteral("Gmail")), std::nullopt);
    // Gmail stands in when no provider is given; the next line shows that a known name is not
    // overridden.
    EXPECT_EQ(EmailProviders::fromRawValueOrGmail(std::nullopt), EmailProvider::gmail);
    EXPECT_EQ(EmailProviders::fromRawValueOrGmail(QStringLiteral("custom")), EmailProvider::custom);
}

} // namespace
} // namespace brevane
