#include "core/cards/message_text.h"
#include "core/cards/typed_stream.h"

#include <random>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Bytes of a literal that holds NULs, without its terminator.
template<qsizetype N>
QByteArray raw(const char (&literal)[N])
{
    return QByteArray(literal, N - 1);
}

// The archive as Messages writes it, up to the class name of the string and the
// bytes between that name and the string's "+" tag.
QByteArray head()
{
    return raw("\x04\x0bstreamtyped\x81\xe8\x03\x84\x01@\x84\x84\x84\x12NSAttributedString\x00"
               "\x84\x84\x08NSObject\x00\x85\x92\x84\x84\x84\x08NSString")
        + bytes({0x01, 0x94, 0x84, 0x01});
}

// What follows the string's bytes in a real archive (attribute runs).
QByteArray tail()
{
    return bytes({0x86, 0x84, 0x02, 'i', 'I', 0x01, 0x05, 0x92, 0x84, 0x84, 0x84}) + "\x0cNSDictionary";
}

// A string of `text` with the length written in the shortest form the archive uses.
QByteArray blobOf(const QByteArray &text)
{
    QByteArray length;
    const auto size = quint32(text.size());
    if (size < 0x80)
        length = bytes({int(size)});
    else if (size <= 0xFFFF)
        length = bytes({0x81, int(size & 0xFF), int(size >> 8)});
    else
        length = bytes(
            {0x82, int(size & 0xFF), int((size >> 8) & 0xFF), int((size >> 16) & 0xFF), int(size >> 24)});
    return head() + "+" + length + text + tail();
}

TEST(TypedStream, DecodesTheArchivedString)
{
    EXPECT_EQ(TypedStream::decodeText(blobOf("hello")), u"hello"_s);

    const QByteArray long300(300, 'a');
    const QByteArray blob300 = head() + bytes({'+', 0x81, 0x2C, 0x01}) + long300 + tail();
    EXPECT_EQ(TypedStream::decodeText(blob300), QString::fromLatin1(long300));

    // Past the bound only the head is decoded, never ending inside a character, and marked as cut.
    const QByteArray long70000 = QByteArray(MessageText::maxBytes - 1, 'z') + "é" + QByteArray(5000, 'z');
    const QString cut = *TypedStream::decodeText(blobOf(long70000));
    EXPECT_EQ(cut, QString(MessageText::maxBytes - 2, u'z') + MessageText::cutMark.toString());

    const QString mixed = u"Café ñ 👋🏽 — 日本"_s;
    EXPECT_EQ(TypedStream::decodeText(blobOf(mixed.toUtf8())), mixed);

    // 0x80 and 0x83 to 0xFF are plain lengths, not tags.
    const QByteArray long128(128, 'b');
    EXPECT_EQ(TypedStream::decodeText(head() + bytes({'+', 0x80}) + long128), QString::fromLatin1(long128));
    const QByteArray long131(131, 'c');
    EXPECT_EQ(TypedStream::decodeText(head() + bytes({'+', 0x83}) + long131), QString::fromLatin1(long131));

    // The text may end the blob exactly.
    EXPECT_EQ(TypedStream::decodeText(head() + bytes({'+', 0x02}) + "ok"), u"ok"_s);
    // The "+" may sit anywhere in the 12 bytes after the class name.
    EXPECT_EQ(TypedStream::decodeText(QByteArray("NSString") + QByteArray(11, 'x') + "+\x02hi"), u"hi"_s);
    // A NUL byte is valid UTF-8 and part of the text.
    EXPECT_EQ(TypedStream::decodeText(blobOf(QByteArray("a\0b", 3))), QString::fromUtf8("a\0b", 3));
}

TEST(TypedStream, MalformedBlobsGiveNoText)
{
    const QByteArray ns = "NSString";
    struct Row
    {
        const char *name;
        QByteArray blob;
    };
    const Row rows[] = {
        {"empty", QByteArray()},
        {"no class name", QByteArray("\x04\x0bstreamtyped+\x05hello")},
        {"cut class name", raw("\x84\x08NSStrin")},
        {"class name at the end", ns},
        {"no + in the 12 bytes", ns + QByteArray(12, 'x') + "+\x02hi"},
        {"+ is the last byte", ns + "+"},
        {"zero length", head() + bytes({'+', 0x00}) + "hello"},
        {"16-bit zero length", head() + bytes({'+', 0x81, 0x00, 0x00}) + "hello"},
        {"short length, bytes missing", head() + bytes({'+', 0x05}) + "hell"},
        {"0x81 without length bytes", head() + bytes({'+', 0x81})},
        {"0x81 with one length byte", head() + bytes({'+', 0x81, 0x05})},
        {"0x81 length one past the end", head() + bytes({'+', 0x81, 0x2C, 0x01}) + QByteArray(299, 'a')},
        {"0x82 with three length bytes", head() + bytes({'+', 0x82, 0x05, 0x00, 0x00})},
        {"0x82 larger than the blob", head() + bytes({'+', 0x82, 0x00, 0x00, 0x01, 0x00}) + "hello" + tail()},
        {"0x82 of 4 GiB - 1", head() + bytes({'+', 0x82, 0xFF, 0xFF, 0xFF, 0xFF}) + "hello"},
        {"0x82 with the top bit", head() + bytes({'+', 0x82, 0x05, 0x00, 0x00, 0x80}) + "hello"},
        {"stray byte", blobOf(bytes({'h', 0xFF, 'i'}))},
        {"cut inside an emoji", head() + bytes({'+', 0x03, 0xF0, 0x9F, 0x91, 0x8B})},
        {"overlong slash", blobOf(bytes({0xC0, 0xAF}))},
        {"encoded surrogate", blobOf(bytes({0xED, 0xA0, 0x80}))},
        {"beyond U+10FFFF", blobOf(bytes({0xF4, 0x90, 0x80, 0x80}))},
        // Only the first "+" counts, even when a later one would have held text.
        {"first + decides", ns + bytes({0x01, '+', 0x00, '+', 0x02}) + "hi"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TypedStream::decodeText(r.blob), std::nullopt);
    }
}

TEST(TypedStream, EveryTruncationBeforeTheTextEndsGivesNoText)
{
    const QByteArray text = u"Meet at 8 — 🎉"_s.toUtf8();
    for (const QByteArray &blob :
        {blobOf(text), blobOf(QByteArray(300, 'q')), blobOf(QByteArray(70000, 'r'))}) {
        const qsizetype textEnd = blob.size() - tail().size();
        for (qsizetype cut = 0; cut < textEnd; ++cut) {
            ASSERT_EQ(TypedStream::decodeText(blob.left(cut)), std::nullopt) << "cut at " << cut;
        }
        EXPECT_TRUE(TypedStream::decodeText(blob.left(textEnd)).has_value());
    }
}

// Random tags and lengths right after the class name: whatever they declare, the
// parser stays inside the blob (the sanitizer build checks) and returns.
TEST(TypedStream, HostileBytesNeverReadOutside)
{
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> size(0, 24);
    for (int round = 0; round < 20000; ++round) {
        QByteArray blob = "NSString";
        const int extra = size(random);
        for (int k = 0; k < extra; ++k)
            blob.append(char(k == 0 && round % 2 ? '+' : byte(random)));
        // Exactly sized buffer, so any read past the end is caught.
        const QByteArray copy(blob.constData(), blob.size());
        const std::optional<QString> text = TypedStream::decodeText(copy);
        if (text) {
            EXPECT_FALSE(text->isEmpty());
        }
    }
}

} // namespace
} // namespace brevane
