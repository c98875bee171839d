/*
 * Sends synthetic clicks to a Qt Quick window and checks when ClickToType asks for the keyboard
 * and when it reports being done with it. Both callbacks append a word to one shared list, from
 * which the tests read the order and number of calls. A click has to find the window inactive to
 * produce a request, so setup ends by handing activation to a second window, and the looped test
 * does so again after each case.
 */
#include "app/surface/click_to_type.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/qml_test_engine.h"

#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// A window with a text field and a button, watched by click-to-type; taking
// the keyboard activates the window, as the window system would.
class ClickToTypeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = qml.load(R"(
            import QtQuick
            import QtQuick.Controls
            Column {
                width: 300
                TextField { objectName: "field"; width: 300 }
                Button { objectName: "button"; text: "Go"; focusPolicy: Qt.NoFocus }
            })");
        ASSERT_NE(root, nullptr) << qml.errors().toStdString();
        window = qml.window();
        field = root->findChild<QQuickItem *>(QStringLiteral("field"));
        ASSERT_NE(field, nullptr);
        clicks = std::make_unique<ClickToType>(
            *window,
            [this] {
                calls << QStringLiteral("take");
                window->requestActivate();
            },
            [this] { calls << QStringLiteral("done"); });
        deactivate();
    }

    void click(const char *name)
    {
        // A failed lookup ends only this helper, because ASSERT returns from the function it
        // stands in; the calling test carries on.
        const QQuickItem *item = root->findChild<QQuickItem *>(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr);
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The button state differs between the two events: the left button is still down
            // during the press, and no button is down once it has been released.
            QMouseEvent event(type, at, at, window->mapToGlobal(at), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &event);
        }
        // The look after the click is queued behind it.
        QCoreApplication::sendPostedEvents();
    }
    // Another application has the keyboard (offscreen, every shown window
    // is activated, the test's own included).
    void deactivate()
    {
        other.show();
        other.requestActivate();
        // Activation changes asynchronously, so the helper waits for it; a click sent too early
        // could still find the window active and produce no "take".
        ASSERT_TRUE(waitUntil([&] { return !window->isActive(); }, 2000));
    }

    QmlTestEngine qml;
    QWindow other;
    QQuickItem *root = nullptr;
    QQuickWindow *window = nullptr;
    QQuickItem *field = nullptr;
    // Declared after qml and therefore destroyed before it, while the engine that supplied the
    // watched window still exists.
    std::unique_ptr<ClickToType> clicks;
    QStringList calls;
};

TEST_F(ClickToTypeTest, AClickIntoTheFieldTakesTheKeyboardUntilTheFieldIsDone)
{
    struct Case
    {
        const char *name;
        std::function<void(QQuickItem &)> end;
    };
    const Case cases[] = {
        {"the field hides (its card went)", [](QQuickItem &f) { f.setVisible(false); }},
        {"the field is disabled", [](QQuickItem &f) { f.setEnabled(false); }},
        {"the field gives up the focus (a new card)", [](QQuickItem &f) { f.setFocus(false); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case did to the field, since a hidden or disabled item cannot
        // take the focus from a click.
        field->setVisible(true);
        field->setEnabled(true);
        calls.clear();
        click("field");
        EXPECT_EQ(calls, QStringList {QStringLiteral("take")});
        EXPECT_EQ(clicks->field(), field);
        c.end(*field);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(calls, (QStringList {QStringLiteral("take"), QStringLiteral("done")}));
        EXPECT_EQ(clicks->field(), nullptr);
        // Out of the way of the next case: the window without the keyboard.
        window->contentItem()->forceActiveFocus();
        deactivate();
    }
}

TEST_F(ClickToTypeTest, OtherClicksLeaveTheKeyboardAlone)
{
    click("button");
    EXPECT_TRUE(calls.isEmpty()) << "no text field was clicked";

    click("field");
    ASSERT_EQ(calls, QStringList {QStringLiteral("take")});
    // The "take" callback only requests activation. Without this wait the second click could still
    // find the window inactive and add another "take".
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }));
    click("field");
    EXPECT_EQ(calls, QStringList {QStringLiteral("take")}) << "the window has the keyboard already";
}

} // namespace
} // namespace brevane
