#include "core/cards/bound_secret.h"

#include <QString>

#include <optional>
#include <ostream>

#include <gtest/gtest.h>

// Readable failure messages for the texts under test.
static void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace brevane {

static void PrintTo(const BoundSecret::Stored &stored, std::ostream *os)
{
    switch (stored.kind()) {
    case BoundSecret::Stored::Kind::bound:
        *os << "bound(" << stored.boundSecret()->secret.toStdString() << " -> "
            << stored.boundSecret()->destination.toStdString() << ")";
        return;
    case BoundSecret::Stored::Kind::unbound:
        *os << "unbound(" << stored.unboundText()->toStdString() << ")";
        return;
    case BoundSecret::Stored::Kind::unusable:
        *os << "unusable";
        return;
    }
}

namespace {

using Stored = BoundSecret::Stored;

const QString kImap = QStringLiteral("imaps://imap.example.com:993");

TEST(BoundSecret, EncodedTextIsSortedCompactWithEscapedSlashes)
{
    const BoundSecret bound {QStringLiteral("pa/ss\"word"), QStringLiteral("https://api.example.com:443/v1")};
    EXPECT_EQ(bound.encoded(),
        QStringLiteral(
            R"({"brevaneBound":1,"secret":"pa\/ss\"word","to":"https:\/\/api.example.com:443\/v1"})"));
}

TEST(BoundSecret, EncodedDecodesToTheSamePair)
{
    const QString secrets[] = {
        QString(),
        QStringLiteral("hunter2"),
        QStringLiteral(R"(back\slash \/ and "quotes")"),
        QStringLiteral("tab\tline\nfeed\u0001nul") + QChar(0) + QStringLiteral("end"),
        QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x98\x80 \xe2\x80\xa8"),
        QStringLiteral("{\"brevaneBound\":1}"),
        QStringLiteral(" leading and trailing "),
    };
    for (const QString &secret : secrets) {
        SCOPED_TRACE(secret.toStdString());
        const BoundSecret bound {secret, kImap};
        EXPECT_EQ(BoundSecret::decode(bound.encoded()), Stored::bound(bound));
        EXPECT_EQ(BoundSecret::secretFor(bound.encoded(), kImap), secret);
    }
}

TEST(BoundSecret, DecodeTable)
{
    struct Row
    {
        const char *stored;
        Stored expected;
    };
    const auto bound = [](const char *secret, const char *to) {
        return Stored::bound(BoundSecret {QString::fromUtf8(secret), QString::fromUtf8(to)});
    };
    const auto unbound = [](const char *text) { return Stored::unbound(QString::fromUtf8(text)); };
    const Row rows[] = {
        // Plain legacy secrets, including ones that merely look like JSON.
        {"hunter2", unbound("hunter2")},
        {"", unbound("")},
        {R"( {"brevaneBound":1,"secret":"s","to":"x"})",
            unbound(R"( {"brevaneBound":1,"secret":"s","to":"x"})")},
        {"{abc", unbound("{abc")},
        {"{}", unbound("{}")},
        {R"({"secret":"s","to":"imaps://a:993"})", unbound(R"({"secret":"s","to":"imaps://a:993"})")},
        {R"({"brevaneBound":1,"secret":"s","to":"x"} tail)",
            unbound(R"({"brevaneBound":1,"secret":"s","to":"x"} tail)")},

        // The bound form, as written and as any JSON writer could have written it.
        {R"({"brevaneBound":1,"secret":"s","to":"imaps:\/\/a:993"})", bound("s", "imaps://a:993")},
        {R"({ "to" : "imaps://a:993", "secret" : "s", "brevaneBound" : 1 })", bound("s", "imaps://a:993")},
        {R"({"brevaneBound":1.0,"secret":"s","to":"x"})", bound("s", "x")},
        {R"({"brevaneBound":1e0,"secret":"s","to":"x"})", bound("s", "x")},
        {R"({"brevaneBound":1,"secret":"","to":"x"})", bound("", "x")},
        {R"({"brevaneBound":1,"secret":"caf\u00e9","to":"x","note":7})", bound("caf\xc3\xa9", "x")},

        // Marked as bound but not a valid bound secret: never a legacy secret.
        {R"({"brevaneBound":2,"secret":"s","to":"x"})", Stored::unusable()},
        {R"({"brevaneBound":0,"secret":"s","to":"x"})", Stored::unusable()},
        {R"({"brevaneBound":1.5,"secret":"s","to":"x"})", Stored::unusable()},
        {R"({"brevaneBound":true,"secret":"s","to":"x"})", Stored::unusable()},
        {R"({"brevaneBound":"1","secret":"s","to":"x"})", Stored::unusable()},
        {R"({"brevaneBound":null,"secret":"s","to":"x"})", Stored::unusable()},
        {R"({"brevaneBound":1,"secret":"s","to":""})", Stored::unusable()},
        {R"({"brevaneBound":1,"secret":"s"})", Stored::unusable()},
        {R"({"brevaneBound":1,"secret":"s","to":5})", Stored::unusable()},
        {R"({"brevaneBound":1,"secret":"s","to":null})", Stored::unusable()},
        {R"({"brevaneBound":1,"secret":"s","to":["x"]})", Stored::unusable()},
        {R"({"brevaneBound":1,"to":"x"})", Stored::unusable()},
        {R"({"brevaneBound":1,"secret":5,"to":"x"})", Stored::unusable()},
        {R"({"brevaneBound":1,"secret":null,"to":"x"})", Stored::unusable()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(BoundSecret::decode(QString::fromUtf8(row.stored)), row.expected);
    }
}

TEST(BoundSecret, StoredCasesCarryOnlyTheirOwnPayload)
{
    const BoundSecret pair {QStringLiteral("s"), kImap};
    EXPECT_EQ(Stored::bound(pair).boundSecret(), pair);
    EXPECT_EQ(Stored::bound(pair).unboundText(), std::nullopt);
    EXPECT_EQ(Stored::unbound(QStringLiteral("s")).unboundText(), QStringLiteral("s"));
    EXPECT_EQ(Stored::unbound(QStringLiteral("s")).boundSecret(), std::nullopt);
    EXPECT_EQ(Stored::unusable().boundSecret(), std::nullopt);
    EXPECT_EQ(Stored::unusable().unboundText(), std::nullopt);
    EXPECT_NE(Stored::unbound(QString()), Stored::unusable());
    EXPECT_NE(Stored::bound(pair), Stored::bound(BoundSecret {QStringLiteral("s"), kImap + u'0'}));
}

TEST(BoundSecret, SecretForADestination)
{
    const QString bound993 = BoundSecret {QStringLiteral("pw"), kImap}.encoded();
    struct Row
    {
        QString stored;
        QString destination;
        std::optional<QString> expected;
    };
    const Row rows[] = {
        {bound993, kImap, QStringLiteral("pw")},
        {bound993, QStringLiteral("imaps://imap.example.com:143"), std::nullopt},
        {bound993, QStringLiteral("imaps://imap.example.com.evil.net:993"), std::nullopt},
        {bound993, QStringLiteral("IMAPS://IMAP.EXAMPLE.COM:993"), std::nullopt},
        {bound993, QString(), std::nullopt},
        // A legacy secret is handed out for any destination; the caller then binds it.
        {QStringLiteral("legacy-pw"), kImap, QStringLiteral("legacy-pw")},
        {QStringLiteral("legacy-pw"), QStringLiteral("imaps://other.example:993"),
            QStringLiteral("legacy-pw")},
        // A damaged bound form is handed out nowhere, not even to the destination it names.
        {QStringLiteral(R"({"brevaneBound":2,"secret":"pw","to":"imaps://imap.example.com:993"})"), kImap,
            std::nullopt},
        {QStringLiteral(R"({"brevaneBound":1,"secret":"pw","to":""})"), QString(), std::nullopt},
        {QStringLiteral(R"({"brevaneBound":1,"secret":"pw"})"), kImap, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.stored.toStdString() + " for " + row.destination.toStdString());
        EXPECT_EQ(BoundSecret::secretFor(row.stored, row.destination), row.expected);
    }
}

TEST(BoundSecret, EmailDestination)
{
    struct Row
    {
        QString host;
        quint16 port;
        std::optional<QString> expected;
    };
    const Row rows[] = {
        {QStringLiteral("  IMAP.Example.COM\t"), 993, kImap},
        {QStringLiteral("imap.example.com"), 143, QStringLiteral("imaps://imap.example.com:143")},
        {QStringLiteral("\u00a0imap.example.com\u3000"), 993, kImap},
        {QStringLiteral("imap.example.com"), 0, QStringLiteral("imaps://imap.example.com:0")},
        {QStringLiteral("imap.example.com"), 65535, QStringLiteral("imaps://imap.example.com:65535")},
        {QString(), 993, std::nullopt},
        {QStringLiteral("   "), 993, std::nullopt},
        {QStringLiteral(" \t "), 993, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.host.toStdString());
        EXPECT_EQ(BoundSecret::emailDestination(row.host, row.port), row.expected);
    }
}

TEST(BoundSecret, EndpointDestination)
{
    struct Row
    {
        const char *baseURL;
        std::optional<QString> expected;
    };
    const auto dest = [](const char *text) { return std::optional<QString>(QString::fromUtf8(text)); };
    const Row rows[] = {
        {"https://api.example.com", dest("https://api.example.com:443")},
        {"http://localhost/v1", dest("http://localhost:80/v1")},
        {"https://api.example.com:8443/v1", dest("https://api.example.com:8443/v1")},
        {"https://api.example.com:443/v1", dest("https://api.example.com:443/v1")},
        {"http://localhost:11434/v1", dest("http://localhost:11434/v1")},
        {"https://api.example.com/v1///", dest("https://api.example.com:443/v1")},
        {"https://api.example.com/", dest("https://api.example.com:443")},
        {"https://api.example.com//", dest("https://api.example.com:443")},
        {"https://api.example.com/v1?key=1#top", dest("https://api.example.com:443/v1")},
        {"HTTPS://API.Example.COM/V1/Chat", dest("https://api.example.com:443/V1/Chat")},
        {" \thttps://api.example.com/v1\t ", dest("https://api.example.com:443/v1")},
        {"https://user:pw@api.example.com/v1", dest("https://api.example.com:443/v1")},
        {"https://api.example.com/a%20b", dest("https://api.example.com:443/a%20b")},
        {"http://[::1]:11434/v1", dest("http://[::1]:11434/v1")},
        {"https://b\xc3\xbc"
         "cher.example/v1",
            dest("https://xn--bcher-kva.example:443/v1")},
        // Unusable base URLs.
        {"", std::nullopt},
        {"api.example.com/v1", std::nullopt},
        {"localhost:11434", std::nullopt},
        {"ftp://api.example.com", std::nullopt},
        {"https://", std::nullopt},
        {"https:///v1", std::nullopt},
        {"https:api.example.com", std::nullopt},
        {"https://api.example.com:99999", std::nullopt},
        {"https://api.example .com", std::nullopt},
        {"\nhttps://api.example.com", std::nullopt},
        // Parsers disagree on these (a backslash is a "/" to browsers, userinfo to others),
        // so no destination is derived from them at all.
        {"https://api.example.com\\@evil.net/v1", std::nullopt},
        {"https://api.example.com/v 1", std::nullopt},
        {"https://api%2Eexample.com/v1", std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.baseURL);
        EXPECT_EQ(BoundSecret::endpointDestination(QString::fromUtf8(row.baseURL)), row.expected);
    }
}

// A key bound to one endpoint must not be released for a base URL that reaches another
// host, however that URL dresses itself up as the original.
TEST(BoundSecret, KeyIsNotReleasedToAnotherOrigin)
{
    const std::optional<QString> home =
        BoundSecret::endpointDestination(QStringLiteral("https://api.example.com/v1"));
    ASSERT_TRUE(home.has_value());
    const QString stored = BoundSecret {QStringLiteral("sk-key"), *home}.encoded();

    const char *elsewhere[] = {
        "https://api.example.com.evil.net/v1",
        "https://api.example.com@evil.net/v1",
        "https://api.example.com:443@evil.net/v1",
        "https://api.example.com\\@evil.net/v1",
        "https://evil.net/api.example.com/v1",
        "https://evil.net#@api.example.com/v1",
        "https://evil.net?@api.example.com/v1",
        "https://api%2Eexample.com@evil.net/v1",
        "http://api.example.com/v1",
        "https://api.example.com:8443/v1",
        "https://api.example.com./v1",
    };
    for (const char *url : elsewhere) {
        SCOPED_TRACE(url);
        const std::optional<QString> there = BoundSecret::endpointDestination(QString::fromUtf8(url));
        EXPECT_NE(there, home);
        if (there) {
            EXPECT_EQ(BoundSecret::secretFor(stored, *there), std::nullopt);
        }
    }

    // The same endpoint written differently still gets its key.
    for (const char *url :
        {"HTTPS://API.EXAMPLE.COM/v1/", "https://api.example.com:443/v1", " https://api.example.com/v1"}) {
        SCOPED_TRACE(url);
        const std::optional<QString> there = BoundSecret::endpointDestination(QString::fromUtf8(url));
        ASSERT_TRUE(there.has_value());
        EXPECT_EQ(BoundSecret::secretFor(stored, *there), QStringLiteral("sk-key"));
    }
}

} // namespace
} // namespace brevane
