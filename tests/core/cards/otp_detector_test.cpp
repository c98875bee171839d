/*
 * Checks how a one-time code is found in a message. A keyword must be present first, or no number
 * counts. The search then prefers a letter-dash form such as G-482913, next digits that follow a
 * keyword, and last a number standing alone. Candidates that look like years or the last digits of
 * a card are passed over, with exceptions the tables spell out. Each table runs through
 * expectCodes(), where nullopt means that no code may be found.
 */
#include "core/cards/otp_detector.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

struct Case
{
    const char *name;
    QString text;
    std::optional<QString> code;
};

// The checks do not abort, so one failing row still lets the rest run, and the trace names the
// row.
void expectCodes(std::initializer_list<Case> cases)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OTPDetector::detect(c.text), c.code) << c.text.toStdString();
    }
}

TEST(OTPDetector, ContextDecidesFirst)
{
    // Phrases such as "dress code" cancel only their own "code"; another keyword like "Verify"
    // still counts. Keywords match inside words too: "hotpot" contains "otp", so 7412 is taken.
    expectCodes({
        {"no keyword", u"Your total is 123456"_s, std::nullopt},
        {"only the code of dress code", u"The dress code is 1234, formal"_s, std::nullopt},
        {"only the code of a hyphenated dress code", u"Dress-code 4812"_s, std::nullopt},
        {"strong keyword beside a phrase", u"Ignore the promo code. Verify: 483920"_s, u"483920"_s},
        {"keyword in another case", u"Your OTP: 918273"_s, u"918273"_s},
        {"substring keyword", u"hotpot at 7412"_s, u"7412"_s},
    });

    EXPECT_FALSE(OTPDetector::containsKeyword(u"Dress code 1234"_s));
    EXPECT_TRUE(OTPDetector::containsKeyword(u"Dress code 1234, verify it"_s));
    EXPECT_TRUE(OTPDetector::containsKeyword(u"Your CODE"_s));
    EXPECT_TRUE(OTPDetector::containsKeyword(u"2FA reset"_s));
    EXPECT_FALSE(OTPDetector::containsKeyword(u"see you at 7"_s));
}

TEST(OTPDetector, FindsTheCode)
{
    // In "Your code 5521, or use G-7788" the letter-dash form wins although 5521 comes first and
    // follows a keyword. Codes have 4 to 8 digits, and a run of 9 is refused whole, not cut to 8.
    expectCodes({
        {"letter-dash form", u"G-482913 is your verification code"_s, u"482913"_s},
        {"letter-dash form wins over a keyword", u"Your code 5521, or use G-7788"_s, u"7788"_s},
        {"letter-dash form skips the year test", u"code A-2024"_s, u"2024"_s},
        {"letter-dash needs a boundary", u"code XG-123456789"_s, std::nullopt},
        {"anchored after is", u"Your passcode was: 8841"_s, u"8841"_s},
        {"anchored after separators", u"verification code=# 55667788"_s, u"55667788"_s},
        {"anchored beats an earlier number", u"Order 5521. Your code is 7788"_s, u"7788"_s},
        {"standalone when no keyword precedes it", u"4455 is the code"_s, u"4455"_s},
        {"run of 9 digits", u"Your code is 123456789"_s, std::nullopt},
        {"run of 3 digits", u"Your code is 123"_s, std::nullopt},
    });
}

TEST(OTPDetector, RefusesYearsAndCardDigits)
{
    // Years run from 1900 to 2099 and are refused after a plain "code", while "verification code"
    // is strong enough to let 2024 through. Card digits are skipped without ending the search, so
    // "Card ending in 4821: your code: 937201" still gives 937201.
    expectCodes({
        {"year after code", u"Your code is 2024"_s, std::nullopt},
        {"lowest year", u"code 1900"_s, std::nullopt},
        {"highest year", u"code 2099"_s, std::nullopt},
        {"year with a strong keyword", u"Your verification code is 2024"_s, u"2024"_s},
        {"below the years", u"Your code is 1899"_s, u"1899"_s},
        {"above the years", u"Your code is 2100"_s, u"2100"_s},
        {"five digits are no year", u"Your code is 20240"_s, u"20240"_s},
        {"card digits, then the code", u"Card ending in 4821: your code: 937201"_s, u"937201"_s},
        {"only card digits", u"Code sent to card ending in 4821"_s, std::nullopt},
        {"masked card digits", u"Code for the card that ends with ****4821"_s, std::nullopt},
        {"masked with x", u"code: ends in xx.4821"_s, std::nullopt},
        {"card digits then a standalone code", u"Code: card ending in 4821, use 5050"_s, u"5050"_s},
        {"weekend is not ending", u"Weekend 4821 code"_s, u"4821"_s},
    });
}

// Digits of any script are digits, and the code comes back as written.
TEST(OTPDetector, UnicodeDigits)
{
    // The year test goes by digit values, so ٢٠٢٤ is refused as 2024 while १८९९ passes as 1899. In
    // "ÉA-2024 code" the É rules out the letter-dash form, which would have skipped the year test,
    // and 2024 is then refused as a year.
    expectCodes({
        {"Arabic-Indic code", u"Your verification code is ٤٨٣٩٢٠"_s, u"٤٨٣٩٢٠"_s},
        {"fullwidth code", u"認証 code: １２３４５６"_s, u"１２３４５６"_s},
        {"Devanagari standalone", u"कोड (code) ४८३९"_s, u"४८३९"_s},
        {"Arabic-Indic year after code", u"code ٢٠٢٤"_s, std::nullopt},
        {"Arabic-Indic year with a strong keyword", u"verification code ٢٠٢٤"_s, u"٢٠٢٤"_s},
        {"fullwidth year after code", u"code ２０２４"_s, std::nullopt},
        {"Devanagari below the years", u"code १८९९"_s, u"१८९९"_s},
        // Four digits outside the BMP are eight UTF-16 units and still a year.
        {"mathematical bold year after code", u"code \U0001D7D0\U0001D7CE\U0001D7D0\U0001D7D2"_s,
            std::nullopt},
        {"mathematical bold year with a strong keyword",
            u"your passcode \U0001D7D0\U0001D7CE\U0001D7D0\U0001D7D2"_s,
            u"\U0001D7D0\U0001D7CE\U0001D7D0\U0001D7D2"_s},
        {"9 digits, the last one Arabic-Indic", u"Your code is 12345678٩"_s, std::nullopt},
        {"letter-dash with Arabic-Indic digits", u"G-٤٨٣٩٢٠ is your code"_s, u"٤٨٣٩٢٠"_s},
        // A letter of another script joined to the prefix means no word boundary.
        {"letter-dash glued to a non-ASCII letter", u"ÉA-2024 code"_s, std::nullopt},
    });
}

} // namespace
} // namespace brevane
