#include "tests/fakes/qml_test_engine.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// The views are one statically linked QML module; a view test that cannot even
// import it would fail for the wrong reason, so this is checked once on its own.
TEST(QmlModule, ImportsTheBrevaneModuleOffscreen)
{
    QmlTestEngine qml;
    QQuickItem *item = qml.load("import QtQuick\nimport Brevane\nItem { width: 10; height: 10 }\n");
    ASSERT_NE(item, nullptr) << qml.errors().toStdString();
    EXPECT_EQ(item->width(), 10);
}

} // namespace
} // namespace brevane

namespace brevane {
namespace {

TEST(QmlModule, ADocumentWithErrorsFailsCleanly)
{
    QmlTestEngine qml;
    EXPECT_EQ(qml.load("import QtQuick\nItem { nonsense: 1 }\n"), nullptr);
    EXPECT_FALSE(qml.errors().isEmpty());
}

} // namespace
} // namespace brevane
