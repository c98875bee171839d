#include "app/surface/symbol_catalogue.h"
#include "core/cards/automation_card_policy.h"
#include "core/cards/focus_glyph.h"
#include "tests/fakes/test_child.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// The one glyph the icon font shapes `ligature` into, or 0 when the name does
// not collapse into a single glyph of the font (an unknown ligature shows its letters).
quint32 ligatureGlyph(const QString &family, const QString &ligature)
{
    QFont font(family);
    font.setPixelSize(24);
    QTextLayout layout(ligature, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1 || runs.first().glyphIndexes().size() != 1) {
        return 0;
    }
    return runs.first().glyphIndexes().first();
}

// Every symbol name the sources, the views and the Focus choices use.
QStringList symbolsInUse()
{
    QStringList names = {
        // cards and their buttons
        "message.fill",
        "envelope.fill",
        "envelope.open.fill",
        "archivebox.fill",
        "key.fill",
        "terminal.fill",
        "exclamationmark.bubble.fill",
        "exclamationmark.triangle.fill",
        "exclamationmark.shield.fill",
        "exclamationmark.circle.fill",
        "xmark.circle.fill",
        "xmark.octagon.fill",
        "arrowshape.turn.up.left.fill",
        "doc.on.doc.fill",
        "play.fill",
        "forward.end.fill",
        "stop.fill",
        "pause.fill",
        "waveform",
        "sparkles",
        "arrow.up.circle.fill",
        "arrow.up.left",
        "stopwatch.fill",
        "bell.fill",
        "bell.badge.fill",
        "checkmark.circle.fill",
        "hand.raised.fill",
        "lock.fill",
        "person.crop.circle.fill",
        "tray.full.fill",
        "video.fill",
        "phone.fill",
        "arrow.clockwise",
        // notch, wings and menus
        "app.badge.fill",
        "arrow.counterclockwise",
        "arrow.down.circle.fill",
        "arrow.up",
        "arrow.up.right",
        "backward.fill",
        "forward.fill",
        "battery.0",
        "battery.25",
        "battery.50",
        "battery.75",
        "battery.100",
        "battery.100.bolt",
        "bolt.circle.fill",
        "bolt.heart",
        "bounds.size.height",
        "bubble.left.and.bubble.right.fill",
        "capsule.fill",
        "checkmark.circle.badge.questionmark",
        "checkmark.seal.fill",
        "chevron.left",
        "chevron.right",
        "circle.fill",
        "clock.arrow.circlepath",
        "cursorarrow.rays",
        "dot.radiowaves.up.forward",
        "eye.fill",
        "flag.fill",
        "gauge.with.dots.needle.67percent",
        "gearshape.fill",
        "info.circle.fill",
        "line.3.horizontal.decrease",
        "menubar.rectangle",
        "minus.circle.fill",
        "paperplane.fill",
        "person.badge.key.fill",
        "person.crop.circle.badge.plus",
        "person.crop.circle.badge.xmark",
        "plus",
        "plus.circle",
        "point.3.connected.trianglepath.dotted",
        "powerplug.fill",
        "rectangle.center.inset.filled",
        "rectangle.stack.fill",
        "rectangle.topthird.inset.filled",
        "speaker.slash.fill",
        "speaker.wave.2.fill",
        "square.grid.2x2.fill",
        "stethoscope",
        "thermometer.high",
        "thermometer.medium",
        "timer",
        "trash",
        "tray.fill",
        "wave.3.right.circle.fill",
    };
    for (const FocusGlyph::Choice &choice : FocusGlyph::choices()) {
        names << choice.symbol;
    }
    for (const QString &reserved : AutomationCardPolicy::reservedSymbols()) {
        names << reserved;
    }
    names << AutomationCardPolicy::automationSymbol.toString();
    names.removeDuplicates();
    return names;
}

TEST(SymbolCatalogue, EverySymbolInUseHasItsOwnEntry)
{
    for (const QString &name : symbolsInUse()) {
        EXPECT_TRUE(SymbolCatalogue::isKnown(name)) << name.toStdString();
    }
}

// A ligature the font does not have would show its letters on a card.
// Views name symbols in their own QML; a name added there and forgotten here
// would silently draw the fallback bell.
TEST(SymbolCatalogue, EveryDottedSymbolNameInTheViewsHasItsOwnEntry)
{
    const QRegularExpression symbolLiteral(QStringLiteral("\"([a-z][a-z0-9]*(?:\\.[a-z0-9]+)+)\""));
    QDirIterator files(QStringLiteral(BREVANE_SOURCE_DIR "/app"), {QStringLiteral("*.qml")}, QDir::Files,
        QDirIterator::Subdirectories);
    int seen = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        // A field's example text ("imap.example.com") is shown as text, never as a symbol.
        QString text = QString::fromUtf8(file.readAll());
        text.remove(QRegularExpression(QStringLiteral("placeholderText:[^\n]*")));
        for (auto it = symbolLiteral.globalMatch(text); it.hasNext();) {
            const QString name = it.next().captured(1);
            ++seen;
            EXPECT_TRUE(SymbolCatalogue::isKnown(name))
                << name.toStdString() << " in " << file.fileName().toStdString();
        }
    }
    EXPECT_GT(seen, 0);
}

TEST(SymbolCatalogue, EveryGlyphExistsInTheIconFont)
{
    if (!QFile::exists(SymbolCatalogue::fontPath())) {
        GTEST_SKIP() << "icon font not installed";
    }
    const QString family = SymbolCatalogue::loadFont();
    ASSERT_FALSE(family.isEmpty());
    QStringList names = symbolsInUse() + SymbolCatalogue::knownSymbols();
    names << SymbolCatalogue::fallbackGlyph();
    for (const QString &name : names) {
        const QString ligature = SymbolCatalogue::glyph(name);
        EXPECT_NE(ligatureGlyph(family, ligature), 0u)
            << name.toStdString() << " -> " << ligature.toStdString();
    }
    // The check itself tells a glyph from letters.
    EXPECT_EQ(ligatureGlyph(family, QStringLiteral("no_such_icon_name")), 0u);
}

// The icon-font package installs the family three times (TrueType, WOFF, WOFF2). What draws the
// symbols must be the file the catalogue registered, not the WOFF2, which is decompressed every
// time its face is opened. In a fresh process: registering first is what a start does, and what
// would let the system's copy win.
TEST(SymbolCatalogue, SymbolsAreDrawnFromTheRegisteredFontFile)
{
    if (!QFile::exists(SymbolCatalogue::fontPath())) {
        GTEST_SKIP() << "icon font not installed";
    }
    if (!isTestChild()) {
        runCurrentTestInAChild(QProcessEnvironment::systemEnvironment(), 60000);
        return;
    }
    QFont font(SymbolCatalogue::loadFont());
    font.setPixelSize(24);
    const QRawFont drawn = QRawFont::fromFont(font);
    const QRawFont file(SymbolCatalogue::fontPath(), 24);
    ASSERT_TRUE(drawn.isValid());
    ASSERT_TRUE(file.isValid());
    for (const char *table : {"glyf", "loca", "head"}) {
        EXPECT_TRUE(drawn.fontTable(table) == file.fontTable(table))
            << "the drawn face's " << table << " table";
    }
}

// The icon font's own list of glyph names and their code points, shipped beside it.
QHash<QString, char32_t> fontCodepoints()
{
    QFile file(QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QRegularExpression entry(
        QStringLiteral("^\\s*\"([a-z0-9_]+)\":\\s*([0-9a-f]+),?\\s*$"), QRegularExpression::MultilineOption);
    QHash<QString, char32_t> codepoints;
    const QString text = QString::fromUtf8(file.readAll());
    for (auto it = entry.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        codepoints.insert(match.captured(1), char32_t(match.captured(2).toUInt(nullptr, 16)));
    }
    return codepoints;
}

// Shaping alone could pass a name whose letters happen to form some other ligature: each glyph
// name must also be one the font lists, at a code point the font's character map really has.
TEST(SymbolCatalogue, EveryGlyphNamesACodepointTheInstalledFontHas)
{
    const QHash<QString, char32_t> codepoints = fontCodepoints();
    ASSERT_GT(codepoints.size(), 1000) << "the icon font's code point list is missing";
    const QRawFont font(SymbolCatalogue::fontPath(), 24);
    ASSERT_TRUE(font.isValid()) << SymbolCatalogue::fontPath().toStdString();
    QStringList names = SymbolCatalogue::knownSymbols();
    names << QString();
    for (const QString &name : names) {
        const QString ligature = SymbolCatalogue::glyph(name);
        SCOPED_TRACE(name.toStdString() + " -> " + ligature.toStdString());
        const auto it = codepoints.constFind(ligature);
        ASSERT_NE(it, codepoints.constEnd());
        EXPECT_TRUE(font.supportsCharacter(*it));
    }
    EXPECT_FALSE(font.supportsCharacter(U'A'));
}

// The README's example card asks for a symbol; that symbol must show, not the fallback bell.
TEST(SymbolCatalogue, TheReadmeExampleSymbolsHaveTheirOwnGlyphs)
{
    QFile readme(QStringLiteral(BREVANE_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const QRegularExpression symbol(QStringLiteral("\"symbol\":\\s*\"([^\"]+)\""));
    int seen = 0;
    for (auto it = symbol.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1);
        ++seen;
        EXPECT_TRUE(SymbolCatalogue::isKnown(name)) << name.toStdString();
        EXPECT_NE(SymbolCatalogue::glyph(name), SymbolCatalogue::fallbackGlyph()) << name.toStdString();
    }
    EXPECT_GT(seen, 0);
}

TEST(SymbolCatalogue, UnknownNamesGetTheirFamilysGlyphOrTheFallback)
{
    struct Case
    {
        const char *name;
        const char *glyph;
    };
    const Case cases[] = {
        {"message.fill", "chat_bubble"},
        {"envelope.badge.fill", "email"},
        {"calendar.badge.clock", "event"},
        {"bell.slash", "notifications"},
        {"Star.Fill", "star"},
        {"definitely.not.a.symbol", "notifications"},
        {"", "notifications"},
        {"Message.fill", "chat_bubble"},
        // Names scripts send, by their own entry or by their family.
        {"externaldrive.fill", "save"},
        {"externaldrive.badge.checkmark", "save"},
        {"cloud.rain.fill", "umbrella"},
        {"cloud.moon.fill", "cloud"},
        {"person.2.fill", "group"},
        {"person.wave.2", "person"},
        {"checkmark", "check"},
        {"thermometer.snowflake", "thermostat"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SymbolCatalogue::glyph(QString::fromUtf8(c.name)), QString::fromUtf8(c.glyph)) << c.name;
    }
}

} // namespace
} // namespace brevane
