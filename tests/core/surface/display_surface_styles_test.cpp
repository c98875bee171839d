/*
 * Checks the stored choice of surface style for each display, from the raw settings value to the
 * style in use. decode turns the stored value into a map from display key to text, encode does the
 * reverse, and style looks up one display and falls back to a default that depends on the notch.
 * Bad data never raises an error: it ends in the default style.
 */
#include "core/surface/display_surface_styles.h"

#include <QVariantHash>
#include <QVariantList>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace DisplaySurfaceStyles;
using Styles = QMap<QString, QString>;

TEST(DisplaySurfaceStyles, DecodeKeepsOnlyADictionaryOfStrings)
{
    EXPECT_EQ(defaultsKey(), QStringLiteral("displaySurfaceStyles"));
    const QVariantMap good {{QStringLiteral("builtin"), QStringLiteral("quiet")},
        {QStringLiteral("4268-41155-0"), QStringLiteral("off")}};
    const Styles decoded {{QStringLiteral("builtin"), QStringLiteral("quiet")},
        {QStringLiteral("4268-41155-0"), QStringLiteral("off")}};
    EXPECT_EQ(decode(good), decoded);
    EXPECT_EQ(decode(QVariantHash {{QStringLiteral("builtin"), QStringLiteral("quiet")},
                  {QStringLiteral("4268-41155-0"), QStringLiteral("off")}}),
        decoded);
    // A stored value that is no raw value still decodes; reading it falls back to the default.
    EXPECT_EQ(decode(QVariantMap {{QStringLiteral("builtin"), QStringLiteral("Tab")}}),
        (Styles {{QStringLiteral("builtin"), QStringLiteral("Tab")}}));
    EXPECT_EQ(decode(QVariantMap()), Styles());

    // A single wrong value spoils the whole dictionary, including the two good entries beside it.
    // QVariant could convert the number 3 to text, so the check has to look at the type and not at
    // whether a conversion works.
    QVariantMap oneNumber = good;
    oneNumber.insert(QStringLiteral("other"), 3);
    QVariantMap oneList = good;
    oneList.insert(QStringLiteral("other"), QVariantList {QStringLiteral("tab")});
    const QVariant spoiled[] = {QVariant(), QVariant(QStringLiteral("tab")), QVariant(42),
        QVariant(QVariantList {good}), QVariant(oneNumber), QVariant(oneList)};
    for (const QVariant &stored : spoiled)
        EXPECT_EQ(decode(stored), Styles()) << stored.typeName();
}

TEST(DisplaySurfaceStyles, EncodeRoundTrips)
{
    const Styles styles {{QStringLiteral("builtin"), QStringLiteral("tab")},
        {QStringLiteral("Studio Display"), QStringLiteral("quiet")}};
    const QVariantMap stored = encode(styles);
    // The values must be stored as real strings, because decode refuses a dictionary that holds
    // another type.
    EXPECT_EQ(stored.value(QStringLiteral("builtin")).typeId(), QMetaType::QString);
    EXPECT_EQ(decode(stored), styles);
    EXPECT_EQ(encode({}), QVariantMap());
}

TEST(DisplaySurfaceStyles, StyleFallsBackToTheScreensDefault)
{
    // "Tab" differs from the raw value "tab" by its capital letter, which is enough to make it
    // unknown.
    const Styles styles {{QStringLiteral("builtin"), QStringLiteral("off")},
        {QStringLiteral("1-2-3"), QStringLiteral("Tab")}, {QStringLiteral("4-5-6"), QStringLiteral("tab")}};
    struct Row
    {
        const char *what;
        const char *key;
        bool notch;
        SurfaceStyle style;
    };
    // Both stored rows differ from their screen's default, off against tab and tab against quiet,
    // so they show that the stored choice wins. An unknown value and a missing entry give the same
    // result: tab with a notch, quiet without.
    const Row rows[] = {
        {"stored", "builtin", true, SurfaceStyle::off},
        {"stored, no notch", "4-5-6", false, SurfaceStyle::tab},
        {"no raw value, notch", "1-2-3", true, SurfaceStyle::tab},
        {"no raw value, no notch", "1-2-3", false, SurfaceStyle::quiet},
        {"no entry, notch", "7-8-9", true, SurfaceStyle::tab},
        {"no entry, no notch", "7-8-9", false, SurfaceStyle::quiet},
    };
    for (const Row &row : rows)
        EXPECT_EQ(style(styles, QString::fromUtf8(row.key), row.notch), row.style) << row.what;
    // First launch: nothing stored at all.
    EXPECT_EQ(style(decode(QVariant()), QStringLiteral("builtin"), true), SurfaceStyle::tab);
    EXPECT_EQ(style(decode(QVariant()), QStringLiteral("1-2-3"), false), SurfaceStyle::quiet);
}

} // namespace
} // namespace brevane
