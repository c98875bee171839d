/*
 * Checks which code points the emoji font keeps, and that deriving a font from unusable data gives
 * an empty result rather than a broken font.
 */
#include "core/surface/emoji_font_map.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(EmojiFontMapTest, KeepsEmojiAndTheJoinerAndLeavesTextToTheTextFont)
{
    // Digits, # and * can start a keycap emoji but are ordinary text, so they stay with the text
    // font. The joiner, the variation selector, skin tones, flag letters and tags are kept because
    // emoji sequences are built from them.
    const struct
    {
        char32_t codePoint;
        bool kept;
    } cases[] = {
        {U' ', false},
        {U'0', false},
        {U'#', false},
        {U'*', false},
        {U'\u00A9', false},
        {U'\u2122', false},
        {U'\u2194', false},
        {U'\u20E3', false},
        {U'\u200D', true},
        {U'\u231A', true},
        {U'\u2764', true},
        {U'\uFE0F', true},
        {U'\U0001F600', true},
        {U'\U0001F3FD', true},
        {U'\U0001F1E9', true},
        {U'\U000E0067', true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EmojiFontMap::keeps(c.codePoint), c.kept) << "U+" << std::hex << unsigned(c.codePoint);
}

TEST(EmojiFontMapTest, DataThatIsNoSuchFontGivesNothing)
{
    // The length is given because the data contains zero bytes, and without it the array would end
    // at the first one.
    const QByteArray header("\x00\x01\x00\x00\x00\x01\x00\x10\x00\x00\x00\x00", 12);
    // A table record that points past the end, and one whose character map has no format 12.
    const QByteArray pastTheEnd = header + QByteArray("cmap\0\0\0\0\0\0\0\x1c\0\0\0\xff", 16);
    const QByteArray noFormat12 = header + QByteArray("cmap\0\0\0\0\0\0\0\x1c\0\0\0\x0c", 16)
        + QByteArray("\0\0\0\x01\0\x03\0\x01\0\0\0\x0c", 12);
    for (const QByteArray &data :
        {QByteArray(), QByteArray("not a font at all"), header, pastTheEnd, noFormat12})
        EXPECT_TRUE(EmojiFontMap::derive(data, QStringLiteral("Brevane Emoji")).isEmpty())
            << data.toHex().toStdString();
}

} // namespace
} // namespace brevane
