/*
 * Checks AES-256-GCM sealing by known answers, by tampering and by wrong sizes. The vectors run in
 * both directions: sealing with a given nonce must yield the exact expected bytes, and opening
 * those bytes must yield the plain text again. The tampering test takes a valid box and changes
 * one thing at a time. Every refusal shows up as an empty optional, so a result is asserted before
 * it is dereferenced.
 */
#include "core/cards/sealed_box.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Published AES-256-GCM vectors without additional data (the GCM paper's test
// cases 13 to 15); the combined layout is nonce, ciphertext, tag.
struct Vector
{
    const char *name;
    QByteArray key;
    QByteArray nonce;
    QByteArray plain;
    QByteArray cipherAndTag;
};

// Order matters here: the tampering test takes the last vector and needs one with ciphertext.
std::vector<Vector> vectors()
{
    const QByteArray zeroKey(32, '\0');
    const QByteArray zeroNonce(12, '\0');
    const QByteArray key15 = hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    return {
        {"empty", zeroKey, zeroNonce, {}, hex("530f8afbc74536b9a963b4f1c4cb738b")},
        {"one block", zeroKey, zeroNonce, QByteArray(16, '\0'),
            hex("cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919")},
        {"four blocks", key15, hex("cafebabefacedbaddecaf888"),
            hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255"),
            hex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
                "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad"
                "b094dac5d93471bdec1a502270e3cc6c")},
    };
}

TEST(SealedBox, SealsAndOpensThePublishedVectorsInTheCombinedLayout)
{
    for (const Vector &v : vectors()) {
        SCOPED_TRACE(v.name);
        const auto sealed = SealedBox::seal(v.plain, v.key, v.nonce);
        ASSERT_TRUE(sealed.has_value());
        EXPECT_EQ(*sealed, v.nonce + v.cipherAndTag);
        // The overhead is the 12-byte nonce plus the 16-byte tag: one block gives 12 + 16 + 16 =
        // 44 bytes.
        EXPECT_EQ(sealed->size(), v.plain.size() + SealedBox::kOverhead);
        EXPECT_EQ(SealedBox::open(*sealed, v.key), v.plain);
    }
}

TEST(SealedBox, OpenRefusesWhatDoesNotAuthenticate)
{
    // This box has 12 + 64 + 16 = 92 bytes, so the offsets below (0, 12, 46, 91) hit the nonce,
    // the first and a middle ciphertext byte, and the end of the tag.
    const Vector v = vectors().back();
    const QByteArray sealed = v.nonce + v.cipherAndTag;
    QByteArray otherKey = v.key;
    otherKey[0] = static_cast<char>(otherKey[0] ^ 1);
    EXPECT_FALSE(SealedBox::open(sealed, otherKey).has_value());

    // A flipped bit anywhere (nonce, ciphertext, tag) fails as a whole.
    for (const qsizetype at : {qsizetype(0), qsizetype(12), sealed.size() / 2, sealed.size() - 1}) {
        QByteArray altered = sealed;
        altered[at] = static_cast<char>(altered[at] ^ 0x01);
        EXPECT_FALSE(SealedBox::open(altered, v.key).has_value()) << "byte " << at;
    }
    // The layout holds no length field, so a byte less or more shifts where the tag is read.
    EXPECT_FALSE(SealedBox::open(sealed.left(sealed.size() - 1), v.key).has_value());
    EXPECT_FALSE(SealedBox::open(sealed + QByteArray(1, 'x'), v.key).has_value());
}

TEST(SealedBox, NothingShorterThanNonceAndTagOpens)
{
    const QByteArray key(32, 'k');
    // 27 is one byte below the smallest box, and 12 is a nonce with nothing behind it.
    for (const qsizetype size : {0, 1, 12, 27})
        EXPECT_FALSE(SealedBox::open(QByteArray(size, '\0'), key).has_value()) << size;
    // 28 bytes is the sealed empty text: it opens only with its own tag.
    const auto empty = SealedBox::seal({}, key, QByteArray(12, 'n'));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->size(), 28);
    // An optional holding empty bytes differs from an empty optional, so this passes only if
    // opening succeeded.
    EXPECT_EQ(SealedBox::open(*empty, key), QByteArray());
}

TEST(SealedBox, RefusesKeysAndNoncesOfTheWrongLength)
{
    const QByteArray key(32, 'k');
    const QByteArray nonce(12, 'n');
    // 16 bytes would be a valid AES-128 key, yet only 32 are accepted.
    EXPECT_FALSE(SealedBox::seal("x", key.left(16), nonce).has_value());
    EXPECT_FALSE(SealedBox::seal("x", key + "k", nonce).has_value());
    EXPECT_FALSE(SealedBox::seal("x", key, nonce.left(8)).has_value());
    EXPECT_FALSE(SealedBox::seal("x", key, nonce + "n").has_value());
    const auto sealed = SealedBox::seal("x", key, nonce);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_FALSE(SealedBox::open(*sealed, key.left(16)).has_value());
}

} // namespace
} // namespace brevane
