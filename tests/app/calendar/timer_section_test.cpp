/*
 * Loads the QML timer section over a FocusTimerModel and checks what a person would see for each
 * timer state. Tests bring the model into a state, load the section, then read its visible items
 * by object name. Presses go through the section's own perform function into the model, and the
 * same loaded section is read again for the result. Time moves just when a test advances the
 * manual scheduler.
 */
#include "app/calendar/focus_timer_model.h"
#include "app/cards/settings_model.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/qml_test_engine.h"

#include <QQuickItem>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The timer section over a real focus timer on the manual clock.
class TimerSectionTest : public ::testing::Test
{
protected:
    // Builds a new section bound to the fixture's one timer. A QML error is reported here and null
    // returned, so callers assert the result before they read from it.
    QQuickItem *load()
    {
        QQuickItem *section =
            m_qml.load("import Brevane\nTimerSection {}\n", {{u"timer"_s, QVariant::fromValue(&m_timer)}});
        EXPECT_TRUE(section) << m_qml.errors().toStdString();
        return section;
    }

    // Visible items whose object name starts with `prefix`, in tree order.
    static QList<QQuickItem *> visibleNamed(QQuickItem *root, const QString &prefix)
    {
        // Walks the visual tree through childItems and also looks inside an item that matched.
        // isVisible is the effective state, so items under a hidden parent are left out too.
        QList<QQuickItem *> found;
        if (root->isVisible() && root->objectName().startsWith(prefix))
            found.append(root);
        for (QQuickItem *child : root->childItems())
            found += visibleNamed(child, prefix);
        return found;
    }

    // Help texts in tree order, so comparing the list checks the order of the buttons as well as
    // which ones show.
    static QStringList buttons(QQuickItem *section)
    {
        QStringList names;
        for (QQuickItem *button : visibleNamed(section, u"timerButton_"_s))
            names.append(button->property("help").toString());
        return names;
    }

    // Gives "(none)" for no visible status and also for more than one, so a doubled status line
    // fails a comparison too.
    static QString status(QQuickItem *section)
    {
        const QList<QQuickItem *> found = visibleNamed(section, u"timerStatus"_s);
        return found.size() == 1 ? found[0]->property("text").toString() : u"(none)"_s;
    }

    // Looks the button up by its help text and hands its act to the section's perform. No mouse
    // event is sent, so the click handling of the button itself is not exercised.
    static void press(QQuickItem *section, const QString &help)
    {
        for (QQuickItem *button : visibleNamed(section, u"timerButton_"_s)) {
            if (button->property("help").toString() == help) {
                QMetaObject::invokeMethod(
                    section, "perform", Q_ARG(QString, button->property("act").toString()));
                return;
            }
        }
        ADD_FAILURE() << "no button " << help.toStdString();
    }

    // Each member is built from those above it. The engine comes last so that it is destroyed
    // first, while the timer its section is bound to still exists.
    QTemporaryDir m_dir;
    UserDefaults m_defaults {m_dir.filePath(u"defaults.json"_s)};
    NotificationCenter m_notifications;
    SettingsModel m_settings {m_defaults, m_notifications};
    ManualScheduler m_scheduler;
    FocusTimerModel m_timer {m_settings, m_defaults, m_scheduler, nullptr, nullptr};
    QmlTestEngine m_qml;
};

TEST_F(TimerSectionTest, EachStateShowsItsStatusAndButtons)
{
    const QColor coral = QColor::fromRgbF(1.0f, 0.45f, 0.32f);
    const QColor teal = QColor::fromRgbF(0.35f, 0.80f, 0.85f);
    // One timer state: reach brings a stopped timer in pomodoro mode there, the other fields are
    // what the section must then show. An empty statusColor means the colour is not checked.
    struct Row
    {
        const char *what;
        std::function<void(FocusTimerModel &)> reach;
        bool compact;
        QString status;
        QStringList buttons;
        std::optional<QColor> statusColor;
    };
    const Row rows[] = {
        {"nothing running", [](FocusTimerModel &) {}, true, u"Work · 25 min"_s, {u"Start"_s}, std::nullopt},
        {"the first block runs", [](FocusTimerModel &t) { t.startPomodoro(); }, false,
            u"Work · block 1 of 4"_s, {u"Pause"_s, u"Skip block"_s, u"Stop"_s}, coral},
        {"the first block paused",
            [](FocusTimerModel &t) {
                t.startPomodoro();
                t.pause();
            },
            false, u"Work · block 1 of 4 · paused"_s, {u"Resume"_s, u"Stop"_s}, coral},
        {"the break after the second block",
            [](FocusTimerModel &t) {
                // Skips step through the run: the first ends block 1, the second its break, the
                // third leaves the wait for block 2, and the fourth ends that block, which gives
                // its break.
                t.startPomodoro();
                t.skip();
                t.skip();
                t.skip();
                t.skip();
            },
            false, u"Short break · block 2 of 4"_s, {u"Pause"_s, u"Skip break"_s, u"Stop"_s}, teal},
        {"waiting for the second block",
            [](FocusTimerModel &t) {
                t.startPomodoro();
                t.skip();
                t.skip();
            },
            false, u"Ready for block 2"_s, {u"Start work"_s, u"Stop"_s}, std::nullopt},
        {"stopwatch mode, nothing running",
            [](FocusTimerModel &t) { t.setMode(FocusTimerModel::Mode::stopwatch); }, true, u"(none)"_s,
            {u"Start"_s}, std::nullopt},
        {"a running stopwatch", [](FocusTimerModel &t) { t.startStopwatch(); }, false, u"Stopwatch"_s,
            {u"Pause"_s, u"Lap"_s, u"Reset"_s}, std::nullopt},
        {"a paused stopwatch",
            [](FocusTimerModel &t) {
                t.startStopwatch();
                t.pause();
            },
            false, u"Stopwatch · paused"_s, {u"Resume"_s, u"Reset"_s}, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The rows share one timer, so whatever the row before left running is stopped and the
        // mode put back; otherwise reach would start from the wrong state.
        m_timer.stop();
        m_timer.setMode(FocusTimerModel::Mode::pomodoro);
        row.reach(m_timer);
        // Loaded after reach, so the section has to pick up a state that already exists rather
        // than follow change signals.
        QQuickItem *section = load();
        ASSERT_TRUE(section);
        EXPECT_EQ(visibleNamed(section, u"timerCompactRow"_s).size(), row.compact ? 1 : 0);
        EXPECT_EQ(status(section), row.status);
        EXPECT_EQ(buttons(section), row.buttons);
        if (row.statusColor) {
            // rgb() compares 8 bits per channel, which hides the small rounding differences of the
            // float colours.
            EXPECT_EQ(
                visibleNamed(section, u"timerStatus"_s).value(0)->property("color").value<QColor>().rgb(),
                row.statusColor->rgb());
        }
    }
}

TEST_F(TimerSectionTest, TheWaitingRunShowsItsDotsAndLeavesThePickerFree)
{
    m_timer.startPomodoro();
    m_timer.skip();
    m_timer.skip();
    QQuickItem *section = load();
    ASSERT_TRUE(section);
    // Two skips end block 1 and its break: one block is done, so one dot is filled, and the clock
    // shows the full 25 minutes of the block to come.
    EXPECT_EQ(section->property("filledDots").toInt(), 1);
    EXPECT_EQ(visibleNamed(section, u"timerClock"_s).value(0)->property("text").toString(), u"25:00"_s);
    for (QQuickItem *segment : visibleNamed(section, u"timerMode_"_s))
        EXPECT_TRUE(segment->isEnabled()) << segment->objectName().toStdString();
    // The same section is read before and after the press, so its mode picker must follow the
    // model without a reload.
    press(section, u"Start work"_s);
    EXPECT_FALSE(m_timer.pomodoro()->isWaiting());
    EXPECT_FALSE(visibleNamed(section, u"timerMode_stopwatch"_s).value(0)->isEnabled())
        << "a running block locks it";
}

TEST_F(TimerSectionTest, TheStopwatchShowsItsNewestThreeLapsAndResetReturnsToTheRow)
{
    QQuickItem *section = nullptr;
    m_timer.setMode(FocusTimerModel::Mode::stopwatch);
    section = load();
    ASSERT_TRUE(section);
    press(section, u"Start"_s);
    ASSERT_TRUE(m_timer.stopwatch());
    // Lap n is taken n seconds after the one before, so each lap's time equals its number. Lap 5
    // must read 0:05.00, its own length, and not the total of 15 s.
    for (int lap = 1; lap <= 5; ++lap) {
        m_scheduler.advance(lap);
        press(section, u"Lap"_s);
    }
    QStringList shown;
    for (QQuickItem *row : visibleNamed(section, u"timerLaps"_s).value(0)->childItems()) {
        // A lap row has exactly two child items, its label and its time; other children of the
        // list are passed over.
        if (row->childItems().size() == 2)
            shown.append(row->childItems()[0]->property("text").toString() + u" "_s
                + row->childItems()[1]->property("text").toString());
    }
    EXPECT_EQ(shown, (QStringList {u"Lap 5 0:05.00"_s, u"Lap 4 0:04.00"_s, u"Lap 3 0:03.00"_s}));
    EXPECT_FALSE(visibleNamed(section, u"timerMode_pomodoro"_s).value(0)->isEnabled());
    // Reset drops the stopwatch instead of zeroing it, which brings the compact row back in the
    // section already loaded.
    press(section, u"Reset"_s);
    EXPECT_FALSE(m_timer.stopwatch());
    EXPECT_EQ(visibleNamed(section, u"timerCompactRow"_s).size(), 1);
}

} // namespace
} // namespace brevane
