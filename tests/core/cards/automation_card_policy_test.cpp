#include "core/cards/automation_card_policy.h"

#include <limits>

#include <gtest/gtest.h>

namespace brevane::AutomationCardPolicy {
namespace {

using namespace Qt::StringLiterals;
using OptString = std::optional<QString>;

TEST(AutomationCardPolicy, DurationIsDefaultedAndClamped)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        std::optional<double> in;
        double out;
    } rows[] = {
        {std::nullopt, 6},
        {std::numeric_limits<double>::quiet_NaN(), 6},
        {0.5, 2},
        {-3, 2},
        {2, 2},
        {45, 45},
        {300, 300},
        {10000, 300},
        {inf, 300},
        {-inf, 2},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.in ? std::to_string(*r.in) : std::string("none"));
        EXPECT_EQ(sanitizedDuration(r.in), r.out);
    }
}

TEST(AutomationCardPolicy, SymbolIsTrimmedAndNeverReserved)
{
    const struct
    {
        OptString in;
        const char16_t *out;
    } rows[] = {
        {std::nullopt, u"terminal.fill"},
        {u""_s, u"terminal.fill"},
        {u" \t\n "_s, u"terminal.fill"},
        {u"  hammer.fill \n"_s, u"hammer.fill"},
        {u"key.fill"_s, u"terminal.fill"},
        {u" brevane.tomato "_s, u"terminal.fill"},
        // The reserved check is exact: another spelling is not one of our symbols.
        {u"Key.fill"_s, u"Key.fill"},
        {u"not.in.any.catalogue"_s, u"not.in.any.catalogue"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.in.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(sanitizedSymbol(r.in), QString::fromUtf16(r.out));
    }
    EXPECT_EQ(reservedSymbols().size(), 11);
    for (const QString &reserved : reservedSymbols())
        EXPECT_EQ(sanitizedSymbol(reserved), automationSymbol) << reserved.toStdString();
}

TEST(AutomationCardPolicy, BodyTextPrefersANonBlankMessageAsPassed)
{
    const struct
    {
        OptString message, body, out;
    } rows[] = {
        {u" \n\t"_s, u"the body"_s, u"the body"_s},
        {u"  padded  "_s, u"the body"_s, u"  padded  "_s},
        {std::nullopt, u" body "_s, u" body "_s},
        {u" "_s, u"\u2028"_s, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
        {u"msg"_s, std::nullopt, u"msg"_s},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.message.value_or(u"<none>"_s).toStdString() + " / "
            + r.body.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(bodyText(r.message, r.body), r.out);
    }
}

TEST(AutomationCardPolicy, UrgencyOnlyThroughTheAuthenticatedDoor)
{
    const struct
    {
        OptString in;
        Priority authenticated;
    } rows[] = {
        {u"  URGENT \n"_s, Priority::urgent},
        {u"urgent"_s, Priority::urgent},
        {u"Urgent"_s, Priority::urgent},
        {u"normal"_s, Priority::normal},
        {u"high"_s, Priority::normal},
        {u"urgently"_s, Priority::normal},
        {u""_s, Priority::normal},
        {std::nullopt, Priority::normal},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.in.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(sanitizedPriority(r.in, Door::authenticated), r.authenticated);
        EXPECT_EQ(sanitizedPriority(r.in, Door::deepLink), Priority::normal);
    }
}

TEST(AutomationCardPolicy, PriorityRawValuesAreExact)
{
    for (Priority p : kAllPriorities)
        EXPECT_EQ(priorityFromRawValue(rawValue(p)), p);
    EXPECT_EQ(rawValue(Priority::urgent), u"urgent"_s);
    for (const char16_t *bad : {u"Urgent", u" urgent", u"", u"NORMAL"})
        EXPECT_FALSE(priorityFromRawValue(QStringView(bad)).has_value());
}

TEST(AutomationCardPolicy, SchemesPerDoor)
{
    EXPECT_EQ(allowedOpenURLSchemes(Door::authenticated),
        (QSet<QString> {u"http"_s, u"https"_s, u"mailto"_s, u"file"_s, u"shortcuts"_s}));
    EXPECT_EQ(allowedOpenURLSchemes(Door::deepLink), (QSet<QString> {u"http"_s, u"https"_s, u"mailto"_s}));
}

TEST(AutomationCardPolicy, OpenURLIsFilteredPerDoor)
{
    const struct
    {
        OptString in;
        OptString authenticated, deepLink;
    } rows[] = {
        {u"  https://example.com/a?b=c \n"_s, u"https://example.com/a?b=c"_s, u"https://example.com/a?b=c"_s},
        // Returned as written: the scheme's case is kept although it is compared in lower case.
        {u"HTTPS://Example.com/"_s, u"HTTPS://Example.com/"_s, u"HTTPS://Example.com/"_s},
        {u"mailto:a@b.c"_s, u"mailto:a@b.c"_s, u"mailto:a@b.c"_s},
        {u"file:///tmp/x.txt"_s, u"file:///tmp/x.txt"_s, std::nullopt},
        {u"shortcuts://run-shortcut?name=Go"_s, u"shortcuts://run-shortcut?name=Go"_s, std::nullopt},
        // Web links need a host.
        {u"https:"_s, std::nullopt, std::nullopt},
        {u"http://"_s, std::nullopt, std::nullopt},
        {u"https:///path"_s, std::nullopt, std::nullopt},
        // Schemes outside both tables.
        {u"javascript:alert(1)"_s, std::nullopt, std::nullopt},
        {u"brevane://card?title=x"_s, std::nullopt, std::nullopt},
        {u"ftp://example.com/f"_s, std::nullopt, std::nullopt},
        // Not a URL, or no scheme.
        {u"not a url"_s, std::nullopt, std::nullopt},
        {u"example.com"_s, std::nullopt, std::nullopt},
        {u"https://example.com/a b"_s, std::nullopt, std::nullopt},
        {u"http://example.com/100%"_s, std::nullopt, std::nullopt},
        {u"   "_s, std::nullopt, std::nullopt},
        {u""_s, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.in.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(sanitizedOpenURL(r.in, Door::authenticated), r.authenticated);
        EXPECT_EQ(sanitizedOpenURL(r.in, Door::deepLink), r.deepLink);
    }
}

TEST(AutomationCardPolicy, OpenButtonLabels)
{
    const struct
    {
        const char16_t *url;
        const char16_t *label;
    } rows[] = {
        {u"https://example.com/page", u"Open example.com"},
        {u"http://example.com:8080/x", u"Open example.com"},
        // Hosts show in their ASCII form, whichever way they were written, so that no look-alike of a
        // trusted name can be spelled in other scripts.
        {u"https://xn--80ak6aa92e.com/login", u"Open xn--80ak6aa92e.com"},
        {u"https://\u0430\u0440\u0440\u04CF\u0435.com/", u"Open xn--80ak6aa92e.com"},
        {u"https://xn--bcher-kva.example/", u"Open xn--bcher-kva.example"},
        {u"https://b\u00FCcher.de/", u"Open xn--bcher-kva.de"},
        {u"https://xn--e1afmkfd.xn--p1ai/", u"Open xn--e1afmkfd.xn--p1ai"},
        {u"http://127.0.0.1:8000/", u"Open 127.0.0.1"},
        {u"https:", u"Open link"},
        {u"mailto:a@b.c", u"Compose email"},
        {u"MAILTO:a@b.c", u"Compose email"},
        {u"file:///tmp/x.txt", u"Open x.txt"},
        {u"file:///tmp/My%20Notes.md", u"Open My Notes.md"},
        {u"file:///tmp/folder/", u"Open folder"},
        {u"file:///", u"Open file"},
        {u"file:", u"Open file"},
        {u"shortcuts://run-shortcut?name=%20My%20Shortcut%20", u"Open My Shortcut"},
        {u"shortcuts://run-shortcut?NaMe=Backup", u"Open Backup"},
        {u"shortcuts://run-shortcut?other=1&name=Second", u"Open Second"},
        // The first "name" item decides; a blank one falls back to the path, never to a later item.
        {u"shortcuts://run-shortcut?name=%20&name=Later", u"Open Shortcuts"},
        {u"shortcuts://run-shortcut/From%20Path?name=", u"Open From Path"},
        {u"shortcuts://run-shortcut/From%20Path", u"Open From Path"},
        {u"shortcuts://run-shortcut", u"Open Shortcuts"},
        {u"shortcuts://", u"Open Shortcuts"},
        {u"ftp://example.com/f", u"Open link"},
        {u"not a url", u"Open link"},
        {u"example.com", u"Open link"},
        {u"", u"Open link"},
    };
    for (const auto &r : rows) {
        const QString url = QString::fromUtf16(r.url);
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(openButtonLabel(url), QString::fromUtf16(r.label));
    }
}

} // namespace
} // namespace brevane::AutomationCardPolicy
