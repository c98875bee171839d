// Feeds arbitrary archived message bodies (the typedstream blobs another program writes into the
// Messages database) through the text reader, and the same bytes as a plain text through the bound
// every message text passes, checking what each answer promises.

#include "core/cards/message_text.h"
#include "core/cards/typed_stream.h"
#include "fuzz/fuzz_check.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

using namespace brevane;

namespace {

// What a cut text may take at most: the bound and the mark.
constexpr qsizetype kMostBytes = MessageText::maxBytes + 3;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray blob(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const std::optional<QString> text = TypedStream::decodeText(blob)) {
        FUZZ_CHECK(!text->isEmpty());
        FUZZ_CHECK(blob.contains("NSString"));
        const QByteArray utf8 = text->toUtf8();
        FUZZ_CHECK(utf8.size() <= kMostBytes);
        // Decoded strictly: a whole text is the blob's own bytes, never a repair of them.
        if (!text->endsWith(MessageText::cutMark))
            FUZZ_CHECK(blob.contains(utf8));
    }

    // Malformed bytes each become a U+FFFD of three bytes, so this one is bounded in UTF-16 units: no
    // more than the bytes read, and the mark.
    const QString plain = MessageText::fromUtf8(blob);
    FUZZ_CHECK(plain.size() <= MessageText::maxBytes + 1);
    if (blob.size() <= MessageText::maxBytes)
        FUZZ_CHECK(plain == QString::fromUtf8(blob));

    const QString decoded = QString::fromUtf8(blob);
    const QString bounded = MessageText::bounded(decoded);
    FUZZ_CHECK(bounded.toUtf8().size() <= kMostBytes);
    if (decoded.toUtf8().size() <= MessageText::maxBytes)
        FUZZ_CHECK(bounded == decoded);
    else
        FUZZ_CHECK(bounded.endsWith(MessageText::cutMark));
    return 0;
}
