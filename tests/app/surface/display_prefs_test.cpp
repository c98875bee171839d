/*
 * Checks which style DisplayPrefs gives each display, the key it files that style under and what
 * it writes to the defaults. The fixture keeps one UserDefaults on a file in a temporary
 * directory. Tests seed that store before building a DisplayPrefs, or set styles through one, and
 * then read the result from the same object, from a second DisplayPrefs or from a fresh
 * UserDefaults on the same path.
 */
#include "app/surface/display_prefs.h"
#include "core/surface/display_surface_styles.h"
#include "platform/defaults/user_defaults.h"
#include "platform/screens/screens.h"
#include "tests/fakes/fake_screens.h"

#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>
#include <ostream>

#include <gtest/gtest.h>

// Readable failures: texts as texts, not as arrays of UTF-16 units.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace brevane {

// Stands outside the unnamed namespace so that GoogleTest can find it by argument-dependent lookup
// in the enum's own namespace.
static void PrintTo(SurfaceStyle style, std::ostream *out)
{
    *out << rawValue(style).toStdString();
}

namespace {

using namespace Qt::StringLiterals;

constexpr double kPrimaryHeight = 982;

// The two variants differ only in the top safe area, and that alone moves the default style from
// quiet to tab.
Screen builtIn(bool notched)
{
    Screen screen =
        FakeScreens::make(u"eDP-1"_s, QRectF(0, 0, 1512, 982), kPrimaryHeight, 24, 3502, 41232, 0);
    if (notched)
        screen.geometry.safeAreaTop = 32;
    return screen;
}

Screen external(const QString &connector, quint32 vendor, quint32 model, quint32 serial)
{
    // The display begins at x 1512, where the built-in panel's width ends, so the two do not
    // overlap.
    return FakeScreens::make(
        connector, QRectF(1512, 0, 2560, 1440), kPrimaryHeight, 24, vendor, model, serial);
}

class DisplayPrefsTest : public ::testing::Test
{
protected:
    [[nodiscard]] QString path() const { return dir.filePath(u"defaults.json"_s); }

    // The styles as another launch finds them in the file.
    [[nodiscard]] QVariant storedOnDisk() const
    {
        // Opens a second store on the same path, so the result shows what reached the file and not
        // merely what the fixture's own object holds in memory.
        return UserDefaults(path()).object(DisplaySurfaceStyles::defaultsKey());
    }

    // Has to stay above defaults: members are initialised in declaration order, and path() reads
    // this directory to build the store.
    QTemporaryDir dir;
    UserDefaults defaults {path()};
};

TEST_F(DisplayPrefsTest, DisplaysNeverSetReadTheirDefault)
{
    const DisplayPrefs prefs(defaults);
    EXPECT_TRUE(prefs.styles().isEmpty());
    EXPECT_EQ(prefs.style(builtIn(true)), SurfaceStyle::tab);
    EXPECT_EQ(prefs.style(builtIn(false)), SurfaceStyle::quiet);
    EXPECT_EQ(prefs.style(external(u"HDMI-A-1"_s, 4268, 41154, 809)), SurfaceStyle::quiet);
}

TEST_F(DisplayPrefsTest, StoredStylesAndWhatSpoilsThem)
{
    struct Row
    {
        const char *what;
        QVariant stored;
        SurfaceStyle builtInStyle;
        SurfaceStyle externalStyle;
    };
    const QString externalKey = u"4268-41154-809"_s;
    // An unknown string costs only its own entry: "Tab" does not match the raw value "tab", so the
    // built-in panel falls back to its default while the external display keeps off. The number 2
    // discards the whole map, so the valid "quiet" beside it is lost too and the notched panel
    // reads tab.
    const QList<Row> rows = {
        {"both set", QVariantMap {{u"builtin"_s, u"quiet"_s}, {externalKey, u"off"_s}}, SurfaceStyle::quiet,
            SurfaceStyle::off},
        {"one entry that is no raw value", QVariantMap {{u"builtin"_s, u"Tab"_s}, {externalKey, u"off"_s}},
            SurfaceStyle::tab, SurfaceStyle::off},
        {"an unknown style", QVariantMap {{u"builtin"_s, u"hidden"_s}}, SurfaceStyle::tab,
            SurfaceStyle::quiet},
        {"one value that is not a string spoils them all",
            QVariantMap {{u"builtin"_s, u"quiet"_s}, {externalKey, 2}}, SurfaceStyle::tab,
            SurfaceStyle::quiet},
        {"not a dictionary", u"quiet"_s, SurfaceStyle::tab, SurfaceStyle::quiet},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        defaults.setValue(DisplaySurfaceStyles::defaultsKey(), row.stored);
        // Built anew for each row, after the value is stored, so that every row goes through the
        // initial read.
        const DisplayPrefs prefs(defaults);
        EXPECT_EQ(prefs.style(builtIn(true)), row.builtInStyle);
        EXPECT_EQ(prefs.style(external(u"DP-2"_s, 4268, 41154, 809)), row.externalStyle);
    }
}

TEST_F(DisplayPrefsTest, SettingAStyleStoresTheWholeDictionary)
{
    defaults.setValue(DisplaySurfaceStyles::defaultsKey(), QVariantMap {{u"builtin"_s, u"Tab"_s}});
    DisplayPrefs prefs(defaults);
    int changes = 0;
    QObject::connect(&prefs, &DisplayPrefs::stylesChanged, [&] { ++changes; });

    // The stored non-raw value is replaced.
    prefs.setStyle(SurfaceStyle::off, builtIn(true));
    EXPECT_EQ(prefs.style(builtIn(true)), SurfaceStyle::off);
    prefs.setStyle(SurfaceStyle::tab, external(u"DP-2"_s, 4268, 41154, 809));
    EXPECT_EQ(changes, 2);
    const QVariantMap expected {{u"builtin"_s, u"off"_s}, {u"4268-41154-809"_s, u"tab"_s}};
    EXPECT_EQ(storedOnDisk(), QVariant(expected));
    // Reads through the meta-object by name, the way QML bindings reach the property.
    EXPECT_EQ(prefs.property("styles"), QVariant(expected));

    // The same choice again changes nothing to announce, but is written all the same.
    defaults.removeValue(DisplaySurfaceStyles::defaultsKey());
    // The store is empty at this point, but prefs still holds both entries, so setting one style
    // writes the complete dictionary back.
    prefs.setStyle(SurfaceStyle::tab, external(u"DP-2"_s, 4268, 41154, 809));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(storedOnDisk(), QVariant(expected));

    // A display that is not connected keeps its entry; the next launch reads it back.
    const DisplayPrefs next(defaults);
    EXPECT_EQ(next.style(builtIn(true)), SurfaceStyle::off);
    EXPECT_EQ(next.styles().size(), 2);
}

TEST_F(DisplayPrefsTest, DisplayKeys)
{
    struct Row
    {
        const char *what;
        Screen screen;
        QString key;
    };
    // Has the same three numbers as the ordinary external display but an empty connector, which is
    // enough to make the key fall back to the display's name.
    Screen unnamedOutput = external(QString(), 4268, 41154, 809);
    unnamedOutput.identity.localizedName = u"DELL U2720Q"_s;
    // All three numbers are 0 here, which selects the name; a serial of 0 beside a real vendor and
    // model still gives a numeric key.
    Screen zeroes = external(u"DP-3"_s, 0, 0, 0);
    zeroes.identity.localizedName = u"Projector"_s;
    const QList<Row> rows = {
        {"the built-in panel, whatever its numbers", builtIn(false), u"builtin"_s},
        {"an external display by its numbers", external(u"HDMI-A-1"_s, 4268, 41154, 809),
            u"4268-41154-809"_s},
        {"a serial that reads 0", external(u"DP-1"_s, 4268, 41154, 0), u"4268-41154-0"_s},
        {"no numbers at all: the display's name", zeroes, u"Projector"_s},
        {"no output name: the display's name", unnamedOutput, u"DELL U2720Q"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(DisplayPrefs::key(row.screen), row.key);
    }

    // Two monitors of one model whose serials read 0 share their style.
    DisplayPrefs prefs(defaults);
    prefs.setStyle(SurfaceStyle::off, external(u"DP-1"_s, 4268, 41154, 0));
    // The connector plays no part in the key: DP-1 and DP-2 both give 4268-41154-0 and so find the
    // same entry. Serial 7 gives 4268-41154-7, which has no entry, so that display reads its
    // default, quiet.
    EXPECT_EQ(prefs.style(external(u"DP-2"_s, 4268, 41154, 0)), SurfaceStyle::off);
    EXPECT_EQ(prefs.style(external(u"DP-2"_s, 4268, 41154, 7)), SurfaceStyle::quiet);
}

} // namespace
} // namespace brevane
