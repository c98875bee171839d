/*
 * Loads small QML documents in a real engine and checks what CardSymbol and TomatoGlyph make of
 * them. One test gives CardSymbol several names and sees which of its two children, the drawn
 * tomato or the text glyph, answers for each. The other measures the tomato's star and stem at
 * size 100, where every fraction of the size reads as a percentage. Both go through loadChecked,
 * which compiles a document on its own first so that a QML mistake fails with its error text.
 */
#include "app/surface/symbol_catalogue.h"
#include "tests/fakes/qml_test_engine.h"

#include <QPointF>
#include <QQmlComponent>
#include <QQuickItem>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// Returns null after recording a failure, because ADD_FAILURE and EXPECT_NE do not leave the
// calling test. A caller must ASSERT on the result before touching the item.
QQuickItem *loadChecked(QmlTestEngine &qml, const QByteArray &document)
{
    QQmlComponent check(&qml.engine());
    check.setData(document, QUrl());
    if (check.isError()) {
        ADD_FAILURE() << check.errorString().toStdString();
        return nullptr;
    }
    QQuickItem *item = qml.load(document);
    EXPECT_NE(item, nullptr) << qml.errors().toStdString();
    return item;
}

TEST(CardSymbol, OnlyTheExactTomatoNameDrawsTheTomato)
{
    struct Case
    {
        const char *name;
        bool tomato;
    };
    const Case cases[] = {
        {"brevane.tomato", true},
        {"Brevane.tomato", false},
        {"brevane.tomato ", false},
        {"message.fill", false},
    };
    for (const Case &c : cases) {
        // A new engine for each name, so that no item made for the previous one can be found.
        QmlTestEngine qml;
        QQuickItem *symbol = loadChecked(qml,
            QByteArray("import QtQuick\nimport Brevane\nCardSymbol { name: \"") + c.name
                + "\"; size: 14; tint: \"red\" }\n");
        ASSERT_NE(symbol, nullptr);
        // Both children must exist whichever name was given, so visibility tells them apart and
        // not presence.
        QQuickItem *tomato = symbol->findChild<QQuickItem *>(QStringLiteral("cardSymbolTomato"));
        QQuickItem *glyph = symbol->findChild<QQuickItem *>(QStringLiteral("cardSymbolGlyph"));
        ASSERT_NE(tomato, nullptr);
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(tomato->isVisible(), c.tomato) << c.name;
        if (c.tomato) {
            // The tomato is drawn at 1.05 times the symbol's size: 14 * 1.05 = 14.7.
            EXPECT_NEAR(tomato->width(), 14.7, 1e-9);
            EXPECT_NEAR(tomato->property("opacity").toDouble(), 1.0, 1e-9);
        } else {
            EXPECT_EQ(glyph->property("text").toString(), SymbolCatalogue::glyph(QString::fromUtf8(c.name)));
        }
    }
}

TEST(TomatoGlyph, DimmedAndTheCalyxGeometry)
{
    QmlTestEngine qml;
    QQuickItem *glyph =
        loadChecked(qml, "import QtQuick\nimport Brevane\nTomatoGlyph { size: 100; dimmed: true }\n");
    ASSERT_NE(glyph, nullptr);
    EXPECT_NEAR(glyph->opacity(), 0.55, 1e-6);

    // Ten vertices and the closing one; outer first, straight above the centre (0.5 s, 0.302 s).
    const QVariantList star = glyph->property("starVertices").toList();
    ASSERT_EQ(star.size(), 11);
    const QPointF top = star.first().toPointF();
    EXPECT_NEAR(top.x(), 50.0, 1e-9);
    EXPECT_NEAR(top.y(), 30.2 - 0.5 * 40, 1e-9);
    EXPECT_EQ(star.last().toPointF(), top);
    // Outer and inner radii alternate (40 and 15.2), measured in the unsquashed star.
    for (int k = 0; k < 10; ++k) {
        const QPointF p = star.at(k).toPointF();
        const double dx = p.x() - 50.0;
        // The star is squashed to half its height, so doubling the vertical distance restores the
        // circle. For the top vertex, (10.2 - 30.2) * 2 = -40, which gives the full outer radius.
        const double dy = (p.y() - 30.2) * 2;
        EXPECT_NEAR(std::hypot(dx, dy), k % 2 == 0 ? 40.0 : 15.2, 1e-9) << k;
    }
    // Its widest points are outer vertices at ±0.951 R.
    double left = 1e9;
    double right = -1e9;
    for (const QVariant &v : star) {
        left = std::min(left, v.toPointF().x());
        right = std::max(right, v.toPointF().x());
    }
    EXPECT_NEAR(left, 50.0 - 0.951 * 40, 0.01);
    EXPECT_NEAR(right, 50.0 + 0.951 * 40, 0.01);
    // The star spans y 0.102 s…0.502 s.
    double high = 1e9;
    double low = -1e9;
    for (const QVariant &v : star) {
        high = std::min(high, v.toPointF().y());
        low = std::max(low, v.toPointF().y());
    }
    EXPECT_NEAR(high, 10.2, 1e-9);
    // The lowest vertices are the outer ones 36 degrees off straight down, near 30.2 + 20 * 0.809
    // = 46.4. The span's end at 50.2 is therefore a bound and not a value that is reached.
    EXPECT_GT(low, 40.0);
    EXPECT_LE(low, 50.2 + 1e-9);

    // The stem: x 0.456 s…0.544 s, y 0.07 s…0.29 s, corners of 0.04 s.
    QQuickItem *stem = glyph->findChild<QQuickItem *>(QStringLiteral("tomatoStem"));
    ASSERT_NE(stem, nullptr);
    EXPECT_NEAR(stem->x(), 45.6, 1e-9);
    EXPECT_NEAR(stem->x() + stem->width(), 54.4, 1e-9);
    EXPECT_NEAR(stem->y(), 7.0, 1e-9);
    EXPECT_NEAR(stem->y() + stem->height(), 29.0, 1e-9);
    EXPECT_NEAR(stem->property("radius").toDouble(), 4.0, 1e-9);
}

} // namespace
} // namespace brevane
