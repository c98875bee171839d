/*
 * Checks Ed25519 verification of update artifacts and the order in which bad input is refused.
 * verifyArtifact gives nullopt for a good signature and otherwise one error: the signature's form
 * is judged first, then the key's, and only then the match with the message. assertUpdateTrusted
 * puts the feed's scheme before all of that. The standard vectors supply valid input, which the
 * tests then spoil one piece at a time.
 */
#include "core/shell/update_verifier.h"

#include <gtest/gtest.h>

namespace brevane::UpdateVerifier {
namespace {

using namespace Qt::StringLiterals;

// RFC 8032, section 7.1, tests 1 to 3: public key, message and signature, in Base64.
struct Vector
{
    QString key;
    QByteArray message;
    QString signature;
};
// The first message is empty, so an empty artifact must verify too. Tests pick vectors by index,
// so their order matters.
const Vector kVectors[] = {
    {u"11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo="_s, QByteArray(),
        u"5VZDAMNgrHKQhuLMgG6CioSHfx645dl02HPgZSJJAVVfuIIVkKM7rMYeOXAc+bRr0lv18FlbviRlUUFDjnoQCw=="_s},
    {u"PUAXw+hDiVqStwqnTRt+vJyYLM8uxJaMwM1V8Sr0Zgw="_s, QByteArray::fromHex("72"),
        u"kqAJqfDUyrhyDoILX2QlQKKye1QWUD+Ps3YiI+vbadoIWsHkPhWZbkWPNhPQ8R2MOHsurrQwKu6wDSkWErsMAA=="_s},
    {u"/FHNjmIYoaONpH7QAjDwWAgW7RO6MwOsXeuRFUiQgCU="_s, QByteArray::fromHex("af82"),
        u"YpHWV97sJAJIJ+acOr4BowzlSKKEdDpEXjaA19taw6wY/5tTjRbykK5n92CYTcZZSnwV6XFu0o3AJ77O6h7ECg=="_s},
};

TEST(UpdateVerifierTest, TheStandardVectorsVerifyAndNothingElseDoes)
{
    for (const Vector &v : kVectors) {
        SCOPED_TRACE(v.key.toStdString());
        EXPECT_EQ(verifyArtifact(v.message, v.signature, v.key), std::nullopt);
        // One added byte must give a mismatch, not a malformed error, because the signature and
        // the key are still well formed.
        EXPECT_EQ(verifyArtifact(v.message + 'x', v.signature, v.key), VerificationError::signatureMismatch);
    }
    // A valid signature under another key, and a valid signature of other bytes.
    EXPECT_EQ(verifyArtifact(kVectors[0].message, kVectors[0].signature, kVectors[1].key),
        VerificationError::signatureMismatch);
    EXPECT_EQ(verifyArtifact(kVectors[2].message, kVectors[1].signature, kVectors[2].key),
        VerificationError::signatureMismatch);
}

TEST(UpdateVerifierTest, MalformedInputsAreNamedInCheckOrder)
{
    // This signature contains "+", so the URL alphabet case below really changes the text. With a
    // vector that had neither "+" nor "/", that case would pass a good signature and fail.
    const Vector &v = kVectors[1];
    const QString sig63 = QString::fromLatin1(QByteArray(63, 'a').toBase64());
    // In Base64, 65 bytes take 88 characters, as many as the 64 of a real signature, so the length
    // has to be checked after decoding. Keys are the same: 31, 32 and 33 bytes all take 44
    // characters.
    const QString sig65 = QString::fromLatin1(QByteArray(65, 'a').toBase64());
    const QString key31 = QString::fromLatin1(QByteArray(31, 'a').toBase64());
    const QString key33 = QString::fromLatin1(QByteArray(33, 'a').toBase64());
    struct Case
    {
        const char *name;
        QString signature;
        QString key;
        VerificationError error;
    };
    // The first case spoils both inputs and expects the signature error, which fixes the order of
    // the checks. The others spoil one input each. Spaces and line breaks count as errors, so a
    // lenient decoder that skips unknown characters would fail here.
    const Case cases[] = {
        {"63-byte signature, bad key too", sig63, u"%%%"_s, VerificationError::malformedSignature},
        {"65-byte signature", sig65, v.key, VerificationError::malformedSignature},
        {"signature not Base64", u"not base64!"_s, v.key, VerificationError::malformedSignature},
        {"signature with a line break", v.signature.left(40) + u"\n"_s + v.signature.mid(40), v.key,
            VerificationError::malformedSignature},
        {"signature in the URL alphabet", QString(v.signature).replace(u'+', u'-').replace(u'/', u'_'), v.key,
            VerificationError::malformedSignature},
        {"31-byte key", v.signature, key31, VerificationError::malformedPublicKey},
        {"33-byte key", v.signature, key33, VerificationError::malformedPublicKey},
        {"key with a space", v.signature, v.key.left(10) + u" "_s + v.key.mid(10),
            VerificationError::malformedPublicKey},
        {"key with a non-Latin letter", v.signature, v.key.left(43) + u"é"_s,
            VerificationError::malformedPublicKey},
        {"empty key", v.signature, QString(), VerificationError::malformedPublicKey},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verifyArtifact(v.message, c.signature, c.key), c.error);
    }
}

TEST(UpdateVerifierTest, OnlyAnHttpsFeedIsTrustedAndItIsCheckedFirst)
{
    // Message, signature and key belong together, so in the first expectation below only the feed
    // can cause a refusal.
    const Vector &v = kVectors[2];
    struct Case
    {
        QString url;
        bool secure;
    };
    // The scheme is compared without regard to case, and an address with no scheme is as insecure
    // as http or file.
    for (const Case &c : {Case {u"https://updates.example/feed.xml"_s, true},
             Case {u"HTTPS://updates.example/feed.xml"_s, true},
             Case {u"http://updates.example/feed.xml"_s, false}, Case {u"updates.example/feed.xml"_s, false},
             Case {u"file:///tmp/feed.xml"_s, false}}) {
        SCOPED_TRACE(c.url.toStdString());
        const QUrl url(c.url);
        EXPECT_EQ(isSecureFeedURL(url), c.secure);
        EXPECT_EQ(assertUpdateTrusted(url, v.message, v.signature, v.key),
            c.secure ? std::nullopt : std::optional(VerificationError::insecureFeedURL));
        // An insecure feed is refused before a bad signature is looked at.
        EXPECT_EQ(assertUpdateTrusted(url, v.message, u"%"_s, v.key),
            c.secure ? VerificationError::malformedSignature : VerificationError::insecureFeedURL);
    }
}

} // namespace
} // namespace brevane::UpdateVerifier
