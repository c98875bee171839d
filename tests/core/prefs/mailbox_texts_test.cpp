#include "core/prefs/mailbox_texts.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

TEST(MailboxTexts, PortFieldStoresOnlyAWholeDecimalInteger)
{
    const struct
    {
        QString text;
        std::optional<qint64> port;
    } cases[] = {
        {u"993"_s, 993}, {u"+143"_s, 143}, {u"0"_s, 0}, {u"70000"_s, 70000}, {u"-5"_s, -5},
        {u"9223372036854775807"_s, Q_INT64_C(9223372036854775807)}, {u"9223372036854775808"_s, std::nullopt},
        {u""_s, std::nullopt}, {u"imap"_s, std::nullopt}, {u" 993"_s, std::nullopt},
        {u"993 "_s, std::nullopt}, {u"+"_s, std::nullopt}, {u"+-1"_s, std::nullopt},
        {u"\u0669\u0669\u0663"_s, std::nullopt}, // Arabic-Indic digits are not what the field means
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.text.toStdString());
        EXPECT_EQ(MailboxTexts::portFromText(each.text), each.port);
    }
    EXPECT_EQ(MailboxTexts::portText(std::nullopt), QString());
    EXPECT_EQ(MailboxTexts::portText(143), u"143"_s);
}

TEST(MailboxTexts, EveryProviderButCustomHasAnAppPasswordPageOverHttps)
{
    for (const EmailProvider provider : EmailProviders::all()) {
        SCOPED_TRACE(MailboxTexts::providerTitle(provider).toStdString());
        const std::optional<QUrl> page = MailboxTexts::appPasswordPage(provider);
        EXPECT_EQ(page.has_value(), provider != EmailProvider::custom);
        if (page) {
            EXPECT_EQ(page->scheme(), u"https"_s);
        }
    }
}

} // namespace
} // namespace brevane
