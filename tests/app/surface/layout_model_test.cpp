#include "app/surface/layout_model.h"
#include "tests/fakes/signal_counter.h"

#include <QMetaProperty>
#include <QSizeF>
#include <QVariant>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// One published property: its value on a fresh model and another value to write.
struct Property
{
    const char *name;
    QVariant initial;
    QVariant other;
};

const QList<Property> &properties()
{
    static const QList<Property> list = {
        {"collapsedSize", QSizeF(0, 0), QSizeF(200, 32)},
        {"menuBarHeight", 24.0, 37.0},
        {"hovering", false, true},
        {"style", QStringLiteral("tab"), QStringLiteral("quiet")},
        {"notched", true, false},
        {"revealing", false, true},
        {"dragActive", false, true},
        {"panelWidth", 440.0, 563.0},
        {"presentedSize", QSizeF(0, 0), QSizeF(440, 300)},
        {"restingWidth", 0.0, 162.0},
        {"fullScreenCovered", false, true},
        {"peeking", false, true},
        {"peekSize", QSizeF(0, 0), QSizeF(280, 46)},
    };
    return list;
}

QMetaProperty metaProperty(const LayoutModel &model, const char *name)
{
    return model.metaObject()->property(model.metaObject()->indexOfProperty(name));
}

TEST(LayoutModelTest, FreshModelDrawsANotchedTabScreen)
{
    const LayoutModel model;
    for (const Property &p : properties()) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(model.property(p.name), p.initial);
    }
    EXPECT_EQ(model.style(), SurfaceStyle::tab);
    // Every property of the record is published, none is left out.
    EXPECT_EQ(
        model.metaObject()->propertyCount() - model.metaObject()->propertyOffset(), properties().size());
}

TEST(LayoutModelTest, EachPropertyAnnouncesOnlyARealChange)
{
    for (const Property &p : properties()) {
        SCOPED_TRACE(p.name);
        LayoutModel model;
        const QMetaProperty property = metaProperty(model, p.name);
        ASSERT_TRUE(property.hasNotifySignal());
        ASSERT_TRUE(property.isWritable());
        SignalCounter counter(&model, property.notifySignal());

        ASSERT_TRUE(model.setProperty(p.name, p.initial));
        EXPECT_EQ(counter.count(), 0) << "the unchanged value published a change";
        ASSERT_TRUE(model.setProperty(p.name, p.other));
        EXPECT_EQ(counter.count(), 1);
        EXPECT_EQ(model.property(p.name), p.other);
        ASSERT_TRUE(model.setProperty(p.name, p.other));
        EXPECT_EQ(counter.count(), 1) << "writing the same measurement again published a change";
    }
}

TEST(LayoutModelTest, PresentedSizeKeepsTheLastPresentation)
{
    LayoutModel model;
    SignalCounter counter(&model, metaProperty(model, "presentedSize").notifySignal());

    // Nothing presented yet: a zero report stores nothing.
    model.setPresentedSize(QSizeF(0, 0));
    EXPECT_EQ(counter.count(), 0);

    model.setPresentedSize(QSizeF(440, 300));
    // The panel closes and the view measures nothing: the last size stays.
    model.setPresentedSize(QSizeF(0, 0));
    EXPECT_EQ(model.presentedSize(), QSizeF(440, 300));
    EXPECT_EQ(counter.count(), 1);

    // The same size on the next presentation changes nothing; a new one does.
    model.setPresentedSize(QSizeF(440, 300));
    EXPECT_EQ(counter.count(), 1);
    model.setPresentedSize(QSizeF(440, 180));
    EXPECT_EQ(counter.count(), 2);

    // Only a size of zero on both sides is refused: a half-measured one is a size.
    model.setPresentedSize(QSizeF(600, 0));
    EXPECT_EQ(model.presentedSize(), QSizeF(600, 0));
    EXPECT_EQ(counter.count(), 3);
}

TEST(LayoutModelTest, MeasurementsCompareExactly)
{
    LayoutModel model;
    SignalCounter resting(&model, metaProperty(model, "restingWidth").notifySignal());
    SignalCounter peek(&model, metaProperty(model, "peekSize").notifySignal());

    model.setRestingWidth(162);
    model.setRestingWidth(162.0001);
    EXPECT_EQ(resting.count(), 2);

    // QSizeF's own == would call these equal.
    model.setPeekSize(QSizeF(280, 46));
    model.setPeekSize(QSizeF(280, 46.0000001));
    EXPECT_EQ(peek.count(), 2);
}

TEST(LayoutModelTest, StyleTakesOnlyItsRawValues)
{
    LayoutModel model;
    SignalCounter counter(&model, metaProperty(model, "style").notifySignal());

    for (const char *refused : {"Tab", "hidden", ""}) {
        SCOPED_TRACE(refused);
        model.setProperty("style", QString::fromLatin1(refused));
        EXPECT_EQ(model.style(), SurfaceStyle::tab);
    }
    EXPECT_EQ(counter.count(), 0);

    model.setStyle(SurfaceStyle::off);
    EXPECT_EQ(model.property("style").toString(), QStringLiteral("off"));
    EXPECT_EQ(counter.count(), 1);
}

} // namespace
} // namespace brevane
