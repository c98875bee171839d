/*
 * Checks how handles are brought to a comparable form and when two of them count as the same
 * contact. Normalizing trims and lowercases addresses and names, and reduces a handle with digits
 * but no @ to its digits. Matching accepts equal forms, or a number that ends the other one if it
 * is long enough. Each pair is tried both ways round, so the order of arguments must not matter.
 */
#include "core/cards/vip_matcher.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

TEST(VIPMatcher, Normalize)
{
    struct Row
    {
        QString handle;
        QString expected;
    };
    // Just one leading ASCII zero is dropped: "0044 7700 900123" becomes 0447700900123, not
    // 447700900123. An @ keeps the text whole, so "a1b2@c3" doesn't shrink to 12.
    const Row rows[] = {
        {u"  +1 (415) 555-0123 \n"_s, u"14155550123"_s}, {u" Anna@Example.COM\t"_s, u"anna@example.com"_s},
        {u"a1b2@c3"_s, u"a1b2@c3"_s}, {u"07700 900123"_s, u"7700900123"_s},
        {u"0044 7700 900123"_s, u"0447700900123"_s},
        {u"0"_s, u"0"_s}, // the one zero goes, nothing is left, so the text stays
        {u"user12345678"_s, u"12345678"_s}, {u" Bob "_s, u"bob"_s}, {u""_s, u""_s}, {u" \t\n "_s, u""_s},
        // Numbers of every script and kind, not only 0-9; only the ASCII zero is a trunk zero.
        {u"+٩٧١ ٥٠-١٢٣"_s, u"٩٧١٥٠١٢٣"_s}, {u"٠٥٠"_s, u"٠٥٠"_s}, {u"１２３-４５"_s, u"１２３４５"_s},
        {u"½ Ⅻ"_s, u"½ⅻ"_s}, {u"\U0001D7CF\U0001D7D0x"_s, u"\U0001D7CF\U0001D7D0"_s}, // outside the BMP
        {u"第三"_s, u"三"_s}, // an ideograph with a numeric value
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.handle.toStdString());
        EXPECT_EQ(VIPMatcher::normalize(r.handle), r.expected);
    }
}

TEST(VIPMatcher, Matches)
{
    struct Row
    {
        const char *name;
        QString handle;
        QString contact;
        bool expected;
    };
    // A suffix needs at least 8 digits. "07700 900123" becomes 7700900123, which ends 447700900123
    // and matches. "0555 0123" loses its zero, leaves the 7 digits 5550123 and fails. The length
    // is thus judged after the zero is gone. Digits of different scripts aren't equated, and two
    // blank handles don't match although their forms are equal.
    const Row rows[] = {
        {"international and national form", u"+1 (415) 555-0123"_s, u"(415) 555-0123"_s, true},
        {"7-digit local number", u"555-0123"_s, u"+1 415 555 0123"_s, false},
        {"8-digit suffix", u"1234 5678"_s, u"+49 30 12345678"_s, true},
        {"00 prefix keeps one zero", u"0044 7700 900123"_s, u"+44 7700 900123"_s, true},
        {"UK trunk zero", u"07700 900123"_s, u"+44 7700 900123"_s, true},
        {"trunk zero leaving 7 digits", u"0555 0123"_s, u"+44 555 0123"_s, false},
        {"equal length, different", u"+1 415 555 0123"_s, u"+1 415 555 0124"_s, false},
        {"suffix must be at the end", u"41555501"_s, u"4155550123"_s, false},
        {"address in another case", u" Anna@Example.com "_s, u"anna@example.COM"_s, true},
        {"two addresses", u"anna@example.com"_s, u"anne@example.com"_s, false},
        {"address and number", u"12345678@example.com"_s, u"12345678"_s, false},
        {"address suffix", u"anna@example.com"_s, u"ranna@example.com"_s, false},
        {"names equal after trimming", u" Bob"_s, u"bob  "_s, true},
        {"different names", u"bob"_s, u"rob"_s, false},
        {"name with 8 digits", u"gamer12345678"_s, u"+1 99 1234 5678"_s, true},
        {"empty", u""_s, u""_s, false},
        {"blank", u"  "_s, u"\n"_s, false},
        {"empty and number", u""_s, u"+1 415 555 0123"_s, false},
        {"Arabic-Indic digits", u"+٩٧١ ٥٠ ١٢٣ ٤٥٦٧"_s, u"٥٠ ١٢٣ ٤٥٦٧"_s, true},
        {"fullwidth digits", u"＋１ ４１５ ５５５ ０１２３"_s, u"４１５５５５０１２３"_s, true},
        {"fullwidth against ASCII", u"４１５５５５０１２３"_s, u"4155550123"_s, false},
        {"precomposed and decomposed accent", u"jos\u00e9@example.com"_s, u"JOSE\u0301@example.com"_s, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(VIPMatcher::matches(r.handle, r.contact), r.expected);
        // The shorter number can be on either side, so the suffix test has to work in both
        // directions.
        EXPECT_EQ(VIPMatcher::matches(r.contact, r.handle), r.expected) << "not symmetric";
    }
}

} // namespace
} // namespace brevane
