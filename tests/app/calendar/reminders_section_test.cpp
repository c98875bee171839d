/*
 * Loads the QML RemindersSection over a real RemindersModel and SettingsModel and checks what a
 * person would see: rows, texts, colours and the count. Tasks go from the store through a fetch
 * into the model and from there into items, which the tests find by object name. In the other
 * direction, RemindersSectionState passes ticks and the choice of mode on to the models. A fetch
 * must have settled before its rows are read, while texts that follow the mode or the access are
 * checked at once.
 */
#include "app/base/palette.h"
#include "app/calendar/reminders_model.h"
#include "app/calendar/reminders_section_state.h"
#include "app/cards/settings_model.h"
#include "platform/calendar/vdir_calendar_store.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/fake_calendar_store.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/qml_test_engine.h"
#include "tests/fakes/recording_announcer.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

class RemindersSectionTest : public ::testing::Test
{
protected:
    // Gives the store one list. The folder test below shows that with no list at all the body text
    // says where tasks come from instead of "Nothing due today".
    void SetUp() override { m_store.setCalendars({{u"tasks"_s, u"Tasks"_s, {}, {}}}); }

    QDateTime at(int dayOffset, int hour, int minute = 0) const
    {
        const QTimeZone zone = m_model.gridCalendar().zone;
        return QDateTime(
            m_scheduler.now().toTimeZone(zone).date().addDays(dayOffset), QTime(hour, minute), zone);
    }

    // Makes tasks t0, t1 and so on, due at 00:00 today in the model's zone, so that they fall
    // inside the default window and show in both modes.
    void setTasks(int count)
    {
        QList<StoreReminder> tasks;
        for (int i = 0; i < count; ++i)
            tasks.append(
                {.id = u"t%1"_s.arg(i), .title = u"Task %1"_s.arg(i), .due = at(0, 0), .color = 0xff00ff00u});
        m_store.setReminders(tasks);
    }

    // The model is filled before the section exists, so the section starts over finished rows. The
    // second wait covers a fetch the section itself may cause by applying the saved mode. The load
    // is checked with EXPECT because ASSERT cannot be used in a function that returns a value;
    // callers must test for null.
    QQuickItem *load()
    {
        m_model.setEnabled(true);
        settleFetches();
        QQuickItem *section = m_qml.load("import Brevane\nRemindersSection {}\n",
            {{u"model"_s, QVariant::fromValue(&m_model)}, {u"settings"_s, QVariant::fromValue(&m_settings)}});
        EXPECT_TRUE(section) << m_qml.errors().toStdString();
        settleFetches();
        return section;
    }

    void settleFetches()
    {
        drainMainQueue();
        ASSERT_TRUE(waitUntil([this] { return m_model.fetchesInFlightForTesting() == 0; }));
        drainMainQueue();
    }

    // Searches depth first, starting with the root itself, and returns the first match even if it
    // is hidden, or null if there is none.
    static QQuickItem *itemNamed(QQuickItem *root, const QString &name)
    {
        if (root->objectName() == name)
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = itemNamed(child, name))
                return found;
        }
        return nullptr;
    }

    // Looks at direct children only and skips hidden ones, so the size is the number of rows on
    // show.
    static QList<QQuickItem *> rowsOf(QQuickItem *root)
    {
        QList<QQuickItem *> rows;
        for (QQuickItem *child : root->childItems()) {
            if (child->objectName().startsWith(u"reminderRow_"_s) && child->isVisible())
                rows.append(child);
        }
        return rows;
    }

    // A missing item and a hidden one both give an empty string, so expecting an empty text means
    // that nothing is shown there.
    static QString textOf(QQuickItem *root, const QString &name)
    {
        QQuickItem *item = itemNamed(root, name);
        return item && item->isVisible() ? item->property("text").toString() : QString();
    }

    QTemporaryDir m_dir;
    UserDefaults m_defaults {m_dir.filePath(u"defaults.json"_s)};
    NotificationCenter m_notifications;
    SettingsModel m_settings {m_defaults, m_notifications};
    ManualScheduler m_scheduler;
    FakeCalendarStore m_store;
    RecordingAnnouncer m_announcer;
    RemindersModel m_model {m_store, m_scheduler, &m_announcer};
    // Declared last so that the engine is destroyed before the model and settings that its items
    // are bound to.
    QmlTestEngine m_qml;
};

TEST_F(RemindersSectionTest, RowLimitsMoreLineAndBadge)
{
    struct Row
    {
        const char *what;
        int tasks;
        bool showAll;
        int shown;
        QString more;
    };
    // The default mode shows at most 4 rows and show all at most 6; the rest go into the last
    // line, so 7 tasks give 6 rows and "+1 more". At exactly 4 or 6 there is no such line. The
    // badge counts all tasks, 7 in that case.
    const Row rows[] = {
        {"five in the default mode", 5, false, 4, u"+1 more in your task list"_s},
        {"four in the default mode", 4, false, 4, u""_s},
        {"seven with show all", 7, true, 6, u"+1 more in your task list"_s},
        {"exactly six with show all", 6, true, 6, u""_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        setTasks(row.tasks);
        m_settings.setRemindersShowAll(row.showAll);
        QQuickItem *section = load();
        ASSERT_TRUE(section);
        EXPECT_EQ(rowsOf(section).size(), row.shown);
        EXPECT_EQ(textOf(section, u"remindersMore"_s), row.more);
        EXPECT_EQ(textOf(section, u"remindersCountText"_s), QString::number(row.tasks));
        // Each case loads its own section over the same model, so the old one must go before the
        // tasks and the mode change again.
        delete section;
    }
}

TEST_F(RemindersSectionTest, LabelsAndColours)
{
    // The manual clock starts at 09:00 UTC.
    m_store.setReminders({
        {.id = u"early"_s,
            .title = u"Earlier today"_s,
            .due = m_scheduler.now().addSecs(-3600),
            .hasTime = true},
        {.id = u"old"_s, .title = u"Yesterday"_s, .due = at(-1, 0), .color = 0xff0000ffu},
        {.id = u"later"_s,
            .title = u"Later today"_s,
            .due = m_scheduler.now().addSecs(3600),
            .hasTime = true},
    });
    QQuickItem *section = load();
    ASSERT_TRUE(section);
    QQuickItem *early = itemNamed(section, u"reminderRow_early"_s);
    QQuickItem *old = itemNamed(section, u"reminderRow_old"_s);
    QQuickItem *later = itemNamed(section, u"reminderRow_later"_s);
    ASSERT_TRUE(early && old && later);
    const QRgb red = Palette::systemRed().rgba();
    auto label = [](QQuickItem *row) { return itemNamed(row, u"reminderLabel"_s); };
    const QLocale locale;
    // A task overdue since earlier today keeps its time, here 08:00 UTC turned into the model's
    // zone, while one from yesterday says "Overdue". Using the zone and the default locale lets
    // the check hold on any machine.
    EXPECT_EQ(label(early)->property("text").toString(),
        locale.toString(
            m_scheduler.now().addSecs(-3600).toTimeZone(m_model.gridCalendar().zone).time(), u"h:mm AP"_s));
    EXPECT_EQ(label(old)->property("text").toString(), u"Overdue"_s);
    for (QQuickItem *overdue : {early, old}) {
        EXPECT_EQ(label(overdue)->property("color").value<QColor>().rgba(), red);
        EXPECT_EQ(label(overdue)->property("font").value<QFont>().weight(), QFont::DemiBold);
    }
    EXPECT_NE(label(later)->property("color").value<QColor>().rgba(), red);
    EXPECT_EQ(label(later)->property("font").value<QFont>().weight(), QFont::Normal);
    // A list without a colour draws its circle in the system grey.
    auto circle = [](QQuickItem *row) {
        // The border is an object of its own behind a property, so its colour takes a second
        // property read.
        return itemNamed(row, u"reminderCircle"_s)
            ->property("border")
            .value<QObject *>()
            ->property("color")
            .value<QColor>();
    };
    EXPECT_EQ(circle(early).rgba(), Palette::systemGray().rgba());
    EXPECT_EQ(circle(old).rgba(), 0xff0000ffu);
}

TEST_F(RemindersSectionTest, AccessTextsKeepTheHeaderAndHideErrors)
{
    setTasks(2);
    QQuickItem *section = load();
    ASSERT_TRUE(section);
    m_store.setCompletion(ReminderCompletion::refused);
    EXPECT_FALSE(m_model.complete(u"t0"_s));
    EXPECT_EQ(textOf(section, u"remindersError"_s),
        u"Reminders didn't accept the change. Try again in your task app."_s);

    m_store.setAccess(CalendarAccess::denied);
    // Makes the model read the access again. Nothing is waited for, since the new text must not
    // depend on a fetch.
    m_model.refresh();
    EXPECT_EQ(textOf(section, u"remindersBodyText"_s), u"Reminders access is off. Test hint."_s);
    EXPECT_TRUE(rowsOf(section).isEmpty());
    EXPECT_TRUE(textOf(section, u"remindersError"_s).isEmpty());
    EXPECT_TRUE(itemNamed(section, u"remindersModeAll"_s)->isVisible());

    m_store.setAccess(CalendarAccess::notDetermined);
    m_model.refresh();
    EXPECT_EQ(textOf(section, u"remindersBodyText"_s), u"Waiting for Reminders access…"_s);
}

TEST_F(RemindersSectionTest, SwitchingToAllChangesTheEmptyTextAtOnce)
{
    QQuickItem *section = load();
    ASSERT_TRUE(section);
    EXPECT_EQ(textOf(section, u"remindersBodyText"_s), u"Nothing due today"_s);
    // Holds the answer back for 200 ms so that the checks below run while the fetch is still in
    // flight: the new text has to come from the mode, not from the answer.
    m_store.setOnReminderFetch([] { QThread::msleep(200); });
    auto &state = *section->property("state").value<RemindersSectionState *>();
    state.selectShowAll(true);
    EXPECT_TRUE(m_settings.remindersShowAll());
    EXPECT_EQ(textOf(section, u"remindersBodyText"_s), u"Nothing open in your task list"_s);
    EXPECT_TRUE(m_model.showAll());
    // One choice reaches both the setting and the model but must start a single fetch.
    EXPECT_EQ(m_model.fetchesInFlightForTesting(), 1);
    settleFetches();
}

// Tasks kept in folders by a person who has none yet: the folder does not
// exist, which is no refusal; the section says where tasks come from until a
// list appears.
TEST(RemindersSectionOverFolders, AMissingFolderSaysWhereTasksComeFrom)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(u"calendars"_s);
    ManualScheduler scheduler;
    VdirCalendarStore store(root, scheduler);
    UserDefaults defaults(dir.filePath(u"defaults.json"_s));
    NotificationCenter notifications;
    SettingsModel settings(defaults, notifications);
    RemindersModel model(store, scheduler, nullptr);
    // Hides the shared settle(scheduler) helper within this test and returns a bool, so that a
    // timeout can stop the test itself.
    auto settle = [&] {
        drainMainQueue();
        return waitUntil([&] { return model.fetchesInFlightForTesting() == 0; });
    };
    model.setEnabled(true);
    ASSERT_TRUE(settle());
    QmlTestEngine qml;
    QQuickItem *section = qml.load("import Brevane\nRemindersSection {}\n",
        {{u"model"_s, QVariant::fromValue(&model)}, {u"settings"_s, QVariant::fromValue(&settings)}});
    ASSERT_TRUE(section) << qml.errors().toStdString();
    ASSERT_TRUE(settle());
    QQuickItem *body = nullptr;
    std::function<void(QQuickItem *)> find = [&](QQuickItem *at) {
        if (at->objectName() == u"remindersBodyText"_s)
            body = at;
        for (QQuickItem *child : at->childItems())
            find(child);
    };
    find(section);
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->property("text").toString().startsWith(
        u"No task lists yet. Tasks come from a todoman or vdirsyncer folder ("_s))
        << qPrintable(body->property("text").toString());

    // An empty list made by a task program: nothing due, and no hint.
    ASSERT_TRUE(QDir().mkpath(root + u"/tasks"_s));
    // In a vdir, the displayname file holds the name of the list. It is closed before the refresh
    // so that the written bytes are on disk when the store reads the folder.
    QFile name(root + u"/tasks/displayname"_s);
    ASSERT_TRUE(name.open(QIODevice::WriteOnly) && name.write("Tasks") > 0);
    name.close();
    model.refresh();
    ASSERT_TRUE(settle());
    EXPECT_EQ(body->property("text").toString(), u"Nothing due today"_s);
}

TEST_F(RemindersSectionTest, ATickSurvivesThePanelClosing)
{
    setTasks(1);
    QQuickItem *section = load();
    ASSERT_TRUE(section);
    auto &state = *section->property("state").value<RemindersSectionState *>();
    state.tick(u"t0"_s);
    state.tick(u"t0"_s);
    EXPECT_TRUE(itemNamed(section, u"reminderRow_t0"_s)->property("ticking").toBool());
    EXPECT_FALSE(itemNamed(section, u"reminderCheck_t0"_s)->isEnabled());
    // The section and its state go while the tick is still waiting, so state must not be used from
    // here on. The pending completion belongs to the model, which still carries it out, and only
    // once despite the two ticks.
    delete section;
    m_scheduler.advance(RemindersModel::kTickSeconds);
    settle(m_scheduler);
    EXPECT_EQ(m_store.completed(), QStringList {u"t0"_s});
    EXPECT_TRUE(m_model.rows().isEmpty());
}

} // namespace
} // namespace brevane
