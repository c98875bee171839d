/*
 * Checks the environment that minimal() builds from a home directory and an optional language
 * setting. The result holds PATH, HOME and LANG and nothing more. LANG is either the setting
 * unchanged or en_US.UTF-8, and lang() picks out that one value so the two table tests can compare
 * it directly.
 */
#include "core/cards/helper_environment.h"

#include <gtest/gtest.h>

namespace brevane::HelperEnvironment {
namespace {

using namespace Qt::StringLiterals;

QString lang(const std::optional<QString> &setting)
{
    return minimal(u"/home/u"_s, setting).value(u"LANG"_s);
}

TEST(HelperEnvironment, HoldsExactlyPathHomeAndLang)
{
    const QMap<QString, QString> env = minimal(u"/home/someone"_s, u"de_DE.UTF-8"_s);
    EXPECT_EQ(env,
        (QMap<QString, QString> {
            {u"PATH"_s, u"/usr/bin:/bin"_s},
            {u"HOME"_s, u"/home/someone"_s},
            {u"LANG"_s, u"de_DE.UTF-8"_s},
        }));
    // QMap keeps its keys sorted, hence the alphabetical list. LANG is present even without a
    // setting.
    EXPECT_EQ(minimal(u"/h"_s, std::nullopt).keys(), (QList<QString> {u"HOME"_s, u"LANG"_s, u"PATH"_s}));
}

TEST(HelperEnvironment, AcceptableLanguageSettingsPassUnchanged)
{
    // The prefix has 12 characters, so 52 more reach 64, the longest length accepted; the
    // 65-character case below falls back.
    const QString ascii64 = u"ab_CD.UTF-8@"_s + QString(52, u'x');
    ASSERT_EQ(ascii64.size(), 64);
    // Each of these letters takes a surrogate pair. A limit that compared size() with 64 would
    // refuse this setting, so the limit has to count code points.
    const QString supplementary64 = QString(u"\U0001D400"_s).repeated(64); // MATHEMATICAL BOLD CAPITAL A
    ASSERT_EQ(supplementary64.size(), 128); // 64 scalars, 128 UTF-16 units
    const QString accepted[] = {
        u"de_DE.UTF-8"_s,
        u"sr_RS@latin"_s,
        u"C"_s,
        u"en-GB"_s,
        u"\u65E5\u672C\u8A9E"_s, // letters of another script
        u"\u0661\u0662\u0663"_s, // ARABIC-INDIC digits
        u"e\u0301"_s, // a combining mark
        u"\u2163\u00B2"_s, // ROMAN NUMERAL FOUR and SUPERSCRIPT TWO are numbers too
        ascii64,
        supplementary64,
    };
    for (const QString &setting : accepted)
        EXPECT_EQ(lang(setting), setting) << setting.toStdString();
}

TEST(HelperEnvironment, AnythingElseFallsBack)
{
    const QString unacceptable[] = {
        u""_s,
        u"de_DE.UTF-8"_s + QString(54, u'x'), // 65 characters
        QString(u"\U0001D400"_s).repeated(65), // 65 scalars
        u"de DE"_s,
        u"de_DE;rm"_s,
        u"../../lib"_s,
        u"de\"DE"_s,
        u"de'DE"_s,
        u"de_DE\n"_s,
        u"de_DE\t"_s,
        u"de_DE$x"_s,
        u"de_DE+x"_s,
        u"\U0001F600"_s, // an emoji is a symbol
        QString(QChar(0xD800)) + u"x"_s, // lone surrogate (undecodable bytes)
        QString(QChar(0)),
    };
    // A bad setting is replaced as a whole, not repaired: "de_DE\n" gives en_US.UTF-8, not de_DE.
    for (const QString &setting : unacceptable)
        EXPECT_EQ(lang(setting), u"en_US.UTF-8"_s) << setting.toStdString();
    EXPECT_EQ(lang(std::nullopt), u"en_US.UTF-8"_s);
}

} // namespace
} // namespace brevane::HelperEnvironment
