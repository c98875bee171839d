/*
 * Loads the notch view from a line of QML, holds the pointer state at hovering so that the panel
 * is open, and checks the panel's layout, texts and actions against the models behind it. Most
 * tests share one fixture, which finds the panel in its set-up. A test changes a setting or model,
 * lets the panel lay itself out again, then reads items by object name. Sections can come from a
 * temporary folder of generated QML files, so their heights are known numbers. Two tests build
 * their own rig instead, one to press buttons in a fresh panel, the other to put real calendar and
 * reminders models on a fake store.
 */
#include "app/base/palette.h"
#include "app/calendar/calendar_section_state.h"
#include "app/surface/tiles_row_model.h"
#include "core/calendar/calendar_grid.h"
#include "tests/app/surface/notch_view_rig.h"
#include "tests/fakes/fake_calendar_store.h"

#include <QColor>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The view is wider than 640, the widest panel that the tests ask for by a fixed number.
constexpr char kPanelView[] = "import QtQuick\nimport Brevane\nNotchView { width: 800; height: 700 }\n";

// A section view as another area would build it: the models it names as
// required properties, and a fixed height.
QByteArray sectionView(const QStringList &models, int height)
{
    // For the models {"timer"} and height 33 this gives an Item with "required property var timer"
    // and "implicitHeight: 33". QML reports an error for a required property that nobody sets, so
    // a section built this way also checks that the panel hands over the models it names.
    QByteArray document = "import QtQuick\nItem {\n";
    for (const QString &model : models)
        document += "    required property var " + model.toUtf8() + "\n";
    document += "    implicitHeight: " + QByteArray::number(height) + "\n}\n";
    return document;
}

// Keeps one rig, with the view and the panel found in it, for each test. GoogleTest builds a new
// fixture for every test, so settings changed in one do not reach the next.
struct ExpandedPanelTest : ::testing::Test
{
    void SetUp() override
    {
        // Hovering is set before the load, so the view finds it on when it is built. A fatal
        // failure further down in the set-up keeps the test body from running with a null panel.
        rig.layout.setHovering(true);
        view = rig.load(kPanelView, rig.models());
        ASSERT_NE(view, nullptr) << rig.errors.toStdString();
        rig.settle();
        panel = child(view, "expandedPanel");
        ASSERT_NE(panel, nullptr);
    }

    // Lets the panel lay itself out again after a change.
    void relayout()
    {
        // Pending work goes first, so that the frames below are drawn from the changed models and
        // not from the old ones.
        rig.settle();
        QCoreApplication::processEvents();
        // A grab draws a frame now, and positioners lay out before a frame.
        for (int frame = 0; frame < 3; ++frame) {
            (void)panel->window()->grabWindow();
            // What one frame's layout sets off is settled before the next frame. A change that
            // passes from a section to its tile and on to the panel thus has three rounds to
            // arrive.
            rig.settle();
        }
    }

    [[nodiscard]] QQuickItem *item(const char *name) const { return child(view, name); }

    // Sections of other areas, in a folder the panel looks in instead of the module.
    void landSections(const QStringList &names)
    {
        // For each section, the models it requires and its height. The heights all differ, so a
        // measured number tells which section stands on a tile.
        const QMap<QString, QPair<QStringList, int>> views {
            {u"CalendarSection"_s, {{u"calendar"_s, u"settings"_s}, 31}},
            {u"RemindersSection"_s, {{u"model"_s, u"settings"_s}, 32}},
            {u"TimerSection"_s, {{u"timer"_s}, 33}},
            {u"NowPlayingSection"_s, {{u"nowPlaying"_s, u"lyrics"_s, u"audioLevels"_s}, 34}},
            {u"ShelfSection"_s, {{u"shelf"_s, u"panelWidth"_s, u"dropTargeted"_s}, 35}},
        };
        for (const QString &name : names) {
            // The file is closed at the end of each round, which writes out its contents before
            // the panel is pointed at the folder.
            QFile file(sections.filePath(name + u".qml"_s));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(sectionView(views[name].first, views[name].second));
        }
        // All five sections are switched on, whichever names were passed in. What then stays away
        // does so for lack of a view, not because of a setting.
        for (auto set :
            {&SettingsModel::setShowCalendar, &SettingsModel::setShowReminders, &SettingsModel::setShowTimer,
                &SettingsModel::setShowNowPlaying, &SettingsModel::setShowShelf})
            (rig.settings.*set)(true);
        // The folder is named last, when its files are complete and the settings are on.
        panel->setProperty("sectionFolderForTesting", sections.path());
        relayout();
    }

    // Where each shown tile sits in the sheet, top to bottom.
    [[nodiscard]] std::string tilesTopToBottom() const
    {
        // The order of the names below does not matter, because the tiles are sorted by position.
        // A tile that is missing or hidden is left out, so the result shows both which tiles are
        // there and in what order.
        QList<QQuickItem *> shown;
        for (const char *name : {"calendarTile", "remindersTile", "timerTile", "mediaTile", "shelfTile"}) {
            QQuickItem *tile = child(view, name);
            if (tile && tile->isVisible())
                shown.append(tile);
        }
        // y() is relative to an item's parent, so the comparison holds as long as the tiles share
        // one parent.
        std::sort(shown.begin(), shown.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        QStringList names;
        for (QQuickItem *tile : shown)
            names.append(tile->objectName());
        return names.join(u' ').toStdString();
    }

    // Drags `mime` over the sheet and lets go: whether the drop was accepted.
    bool drop(const QMimeData &mime)
    {
        // The events go to the window, not to the panel, so Qt Quick itself has to find the item
        // under the point, as in a real drag.
        QQuickWindow *window = panel->window();
        const QPoint at = panel->mapToScene(QPointF(panel->width() / 2, panel->height() / 2)).toPoint();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        // The button is up by the time of the drop, hence NoButton here where the enter and the
        // move have the left button held.
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &dropped);
        // sendEvent returns after the event is handled, so the answer is already there. It also
        // means that `mime` need not outlive this call.
        return dropped.isAccepted();
    }

    NotchViewRig rig;
    QTemporaryDir sections;
    // Both pointers are looked up in the set-up and are not deleted here.
    QQuickItem *view = nullptr;
    QQuickItem *panel = nullptr;
};

TEST_F(ExpandedPanelTest, TheSheetIsThePanelWidthAndHangsUnderTheMenuBar)
{
    // On a panel of 440, for example, the media tile is 420 wide and the tiles row 396.
    for (const double width : {440.0, 520.0, 640.0}) {
        SCOPED_TRACE(width);
        rig.layout.setPanelWidth(width);
        relayout();
        EXPECT_EQ(panel->width(), width);
        // A section on its tile spans the panel less the sheet's 10-point sides.
        EXPECT_EQ(item("mediaTile")->width(), width - 20);
        EXPECT_EQ(item("tilesRow")->width(), width - 20 - 24);
        // The clear strip above it stops one point short of the menu bar.
        EXPECT_EQ(item("panelSlot")->height(), 23 + panel->height());
        // Together with the check above, the slot is 43 taller than the sheet: 23 above the panel
        // and the 20 that the panel adds to its sheet.
        EXPECT_EQ(panel->height(), item("panelSheet")->height() + 20);
    }
}

TEST_F(ExpandedPanelTest, SectionsNotBuiltYetAndSectionsSwitchedOffTakeNoSpace)
{
    // An empty folder stands for a module where no section view has landed.
    const QTemporaryDir none;
    // The folder has to exist until the next one is named, so it lives for the whole test.
    panel->setProperty("sectionFolderForTesting", none.path());
    relayout();
    {
        SCOPED_TRACE("no section has landed: the tiles row and the media tile with the volume row");
        EXPECT_EQ(tilesTopToBottom(), "mediaTile");
        EXPECT_TRUE(item("volumeRow")->isVisible());
        // The media tile follows straight after the tiles row with the usual gap of 8. A tile kept
        // as an empty box between them would push it further down.
        EXPECT_EQ(item("mediaTile")->y(), item("tilesRow")->parentItem()->height() + 8);
    }
    landSections({u"CalendarSection"_s, u"RemindersSection"_s, u"TimerSection"_s, u"NowPlayingSection"_s,
        u"ShelfSection"_s});
    const QStringList allTiles {
        u"calendarTile"_s, u"remindersTile"_s, u"timerTile"_s, u"mediaTile"_s, u"shelfTile"_s};
    const std::string all = allTiles.join(u' ').toStdString();
    {
        SCOPED_TRACE("every section landed and switched on: the fixed order");
        EXPECT_EQ(tilesTopToBottom(), all);
        // Each section on its tile: 10 above and below it.
        EXPECT_EQ(item("calendarTile")->height(), 31 + 20);
        // The section is 44 narrower than the panel: 20 for the sheet's sides and 24 for the
        // tile's own.
        EXPECT_EQ(item("CalendarSection")->width(), rig.layout.panelWidth() - 20 - 24);
        // Now playing above the volume row, 12 apart, on the one media tile.
        EXPECT_EQ(item("volumeRow")->y(), 34 + 12);
    }
    struct Case
    {
        const char *name;
        // std::function calls a pointer to a member function with the object as its first
        // argument, so the setters fit here as they are.
        std::function<void(SettingsModel &, bool)> set;
        const char *tile;
    };
    const Case cases[] = {
        {"calendar", &SettingsModel::setShowCalendar, "calendarTile"},
        {"reminders", &SettingsModel::setShowReminders, "remindersTile"},
        {"timer", &SettingsModel::setShowTimer, "timerTile"},
        {"shelf", &SettingsModel::setShowShelf, "shelfTile"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both heights are read while the tile still shows, and again in each round, so that a
        // round depends on no number from the one before.
        const double height = panel->height();
        const double tileHeight = item(c.tile)->height();
        c.set(rig.settings, false);
        relayout();
        QStringList expected = allTiles;
        expected.removeOne(QString::fromLatin1(c.tile));
        EXPECT_EQ(tilesTopToBottom(), expected.join(u' ').toStdString());
        // The tile goes together with one gap of 8. The calendar tile is 31 + 20 = 51 high, so the
        // panel gets 59 shorter.
        EXPECT_EQ(panel->height(), height - tileHeight - 8);
        // Switched on again, so that the next case starts from all five tiles.
        c.set(rig.settings, true);
        relayout();
        EXPECT_EQ(tilesTopToBottom(), all);
    }
    {
        SCOPED_TRACE("now playing off: the media tile stays with the volume row alone");
        rig.settings.setShowNowPlaying(false);
        relayout();
        EXPECT_EQ(tilesTopToBottom(), all);
        // The section is unloaded, not just hidden: its loader holds no item.
        EXPECT_EQ(item("NowPlayingSection")->property("item").value<QObject *>(), nullptr);
        // The 34 of the section and the gap of 12 are both gone, so the volume row moves from 46
        // to the top.
        EXPECT_EQ(item("volumeRow")->y(), 0);
    }
}

TEST_F(ExpandedPanelTest, TheTriageTileShowsTheFirstFormThatFits)
{
    // A Focus with a long label makes the forms that name it clearly wider than those that do not.
    rig.settings.setModeRawValue(u"vipOnly"_s);
    rig.settings.setModeSource(TriageSource::focusFilter);
    rig.settings.setFocusLabel(u"Deep work on the quarterly report"_s);
    relayout();
    // All four forms exist at once and have an implicit width even while hidden, so they can be
    // measured before one is chosen.
    std::array<double, 4> widths {};
    for (int form = 0; form < 4; ++form)
        widths[form] = item(QStringLiteral("triageForm%1").arg(form).toLatin1().constData())->implicitWidth();
    // The cases below step one point under a form's width and expect the next form, which makes
    // sense if each form is narrower than the one before.
    ASSERT_GT(widths[0], widths[1]);
    ASSERT_GT(widths[1], widths[2]);
    ASSERT_GT(widths[2], widths[3]);
    QQuickItem *row = item("tilesRow");
    // The room beside the battery and Preferences, for a panel this wide.
    const auto panelFor = [&](double room) {
        // What the row holds besides the triage tile is its width less the triage room. With a row
        // of 396 and a room of 250 that is 146, so a room of 250 needs a panel of 250 + 44 + 146 =
        // 440.
        return room + 20 + 24 + (row->width() - row->property("triageRoom").toDouble());
    };
    struct Case
    {
        const char *name;
        double room;
        int form;
    };
    // A form is taken when the room equals its width and given up one point below. The last form
    // has nothing after it, so it stays even when it is 30 points too wide.
    const Case cases[] = {
        {"room to spare", widths[0] + 40, 0},
        {"the long date just fits", widths[0], 0},
        {"a point short of the long date", widths[0] - 1, 1},
        {"a point short of the short date with the Focus", widths[1] - 1, 2},
        {"a point short of the short date", widths[2] - 1, 3},
        {"not even the mode fits", widths[3] - 30, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rig.layout.setPanelWidth(panelFor(c.room));
        relayout();
        EXPECT_EQ(row->property("chosenForm").toInt(), c.form);
        // Checks all four, so that two forms shown on top of each other fail as well.
        for (int form = 0; form < 4; ++form)
            EXPECT_EQ(item(QStringLiteral("triageForm%1").arg(form).toLatin1().constData())->isVisible(),
                form == c.form);
    }
    {
        SCOPED_TRACE("what each form holds");
        // The expected dates are made from the panel's own day, so the test holds even if midnight
        // passes while it runs.
        const QDateTime today = panel->property("today").toDateTime();
        // An empty date stands for a form that shows none.
        const struct
        {
            bool focus;
            QString date;
        } holds[] = {{true, TilesRowModel::longDate(today)}, {true, TilesRowModel::shortDate(today)},
            {false, TilesRowModel::shortDate(today)}, {false, QString()}};
        for (int form = 0; form < 4; ++form) {
            SCOPED_TRACE(form);
            QQuickItem *tile = item(QStringLiteral("triageForm%1").arg(form).toLatin1().constData());
            EXPECT_EQ(child(tile, "triageModeText")->property("text"), u"VIPs and codes only"_s);
            EXPECT_EQ(tile->property("showsFocus").toBool(), holds[form].focus);
            EXPECT_EQ(tile->property("showsDate").toBool(), !holds[form].date.isEmpty());
            if (!holds[form].date.isEmpty()) {
                EXPECT_EQ(child(tile, "triageDate")->property("text"), holds[form].date);
            }
        }
        // A fixed day checks the pattern itself. In an English locale it reads "Wednesday,
        // December 16".
        EXPECT_EQ(TilesRowModel::longDate(QDateTime(QDate(2026, 12, 16), QTime(12, 0))),
            QLocale::system().toString(QDate(2026, 12, 16), u"dddd, MMMM d"_s));
    }
}

TEST_F(ExpandedPanelTest, TheTriageTileNamesTheModeAndTheFocusThatSetIt)
{
    // An empty `focus` means that the Focus text is hidden, and no label at all is a case apart
    // from an empty label.
    struct Case
    {
        const char *mode;
        TriageSource source;
        std::optional<QString> label;
        const char *text;
        const char *focus;
        const char *accessible;
    };
    const Case cases[] = {
        {"everything", TriageSource::unset, std::nullopt, "Everything gets through", "",
            "What gets through: Everything gets through"},
        {"triage", TriageSource::focusFilter, u"Work"_s, "VIPs, codes, and anything urgent", "\u00B7 Work",
            "What gets through: VIPs, codes, and anything urgent, set by your Work Focus"},
        {"vipOnly", TriageSource::focusFilter, u"Sleep"_s, "VIPs and codes only", "\u00B7 Sleep",
            "What gets through: VIPs and codes only, set by your Sleep Focus"},
        {"silent", TriageSource::focusFilter, u"Do Not Disturb"_s, "Nothing gets through",
            "\u00B7 Do Not Disturb",
            "What gets through: Nothing gets through, set by your Do Not Disturb Focus"},
        // Set by hand: a label left from an earlier Focus is not named.
        {"vipOnly", TriageSource::unset, u"Work"_s, "VIPs and codes only", "",
            "What gets through: VIPs and codes only"},
        // A Focus without a real name.
        {"vipOnly", TriageSource::focusFilter, u"  FOCUS "_s, "VIPs and codes only", "",
            "What gets through: VIPs and codes only"},
        {"vipOnly", TriageSource::focusFilter, u""_s, "VIPs and codes only", "",
            "What gets through: VIPs and codes only"},
    };
    // An item inside a hidden parent reads as not visible. The panel is therefore made wide, so
    // that the widest form shows and its Focus text can be seen.
    rig.layout.setPanelWidth(640);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.label.value_or(u"(none)"_s).toStdString());
        rig.settings.setModeRawValue(QString::fromLatin1(c.mode));
        rig.settings.setModeSource(c.source);
        rig.settings.setFocusLabel(c.label);
        relayout();
        QQuickItem *form = item("triageForm0");
        EXPECT_EQ(child(form, "triageModeText")->property("text"), QString::fromLatin1(c.text));
        // The first character of an empty string is the terminating zero, so this asks whether the
        // case expects a Focus text.
        EXPECT_EQ(child(form, "triageFocusText")->property("visible").toBool(), *c.focus != 0);
        if (*c.focus) {
            // The middle dot lies outside ASCII and takes two bytes in UTF-8, so Latin-1 would
            // turn it into two characters.
            EXPECT_EQ(child(form, "triageFocusText")->property("text"), QString::fromUtf8(c.focus));
        }
        // Every form reads the same to a screen reader, the Focus included.
        for (const char *name : {"triageForm0", "triageForm3"}) {
            QQuickItem *button = child(item(name), "triageButton");
            EXPECT_EQ(accessibleName(button), QString::fromUtf8(c.accessible));
            // Accessible.description is an attached property, which is looked up by its QML name.
            // The button's own context is needed for that name to resolve.
            EXPECT_EQ(QQmlProperty(button, u"Accessible.description"_s, qmlContext(button)).read(),
                u"Opens Triage in Brevane Preferences"_s);
        }
    }
}

TEST_F(ExpandedPanelTest, TheBatteryTileShowsTheLevelToTheNearestQuarter)
{
    struct Case
    {
        qint64 percent;
        bool charging;
        const char *symbol;
        const char *accessible;
    };
    // The pairs stand on both sides of each midpoint: 12.5 lies between 12 and 13, 37.5 between 37
    // and 38, and so on. While charging, the symbol is the bolt at 5 as at 100 percent, and the
    // level is told by the text.
    const Case cases[] = {
        {0, false, "battery.0", "Battery 0 percent"},
        {12, false, "battery.0", "Battery 12 percent"},
        {13, false, "battery.25", "Battery 13 percent"},
        {37, false, "battery.25", "Battery 37 percent"},
        {38, false, "battery.50", "Battery 38 percent"},
        {62, false, "battery.50", "Battery 62 percent"},
        {63, false, "battery.75", "Battery 63 percent"},
        {87, false, "battery.75", "Battery 87 percent"},
        {88, false, "battery.100", "Battery 88 percent"},
        {100, false, "battery.100", "Battery 100 percent"},
        {5, true, "battery.100.bolt", "Battery 5 percent, charging"},
        {100, true, "battery.100.bolt", "Battery 100 percent, charging"},
    };
    rig.settings.setShowBattery(true);
    QQuickItem *tile = item("batteryTile");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.accessible);
        rig.battery.setInfo(BatteryInfo {.percent = c.percent, .charging = c.charging});
        relayout();
        EXPECT_TRUE(tile->isVisible());
        QQuickItem *symbol = child(tile, "batterySymbol");
        EXPECT_EQ(symbol->property("name"), QString::fromLatin1(c.symbol));
        EXPECT_EQ(symbol->property("tint").value<QColor>(),
            c.charging ? Palette::systemGreen() : Palette::systemPrimary());
        EXPECT_EQ(child(tile, "batteryText")->property("text"), QString::number(c.percent) + u'%');
        EXPECT_EQ(accessibleName(tile), QString::fromLatin1(c.accessible));
        EXPECT_EQ(QQmlProperty(tile, u"Accessible.description"_s, qmlContext(tile)).read(),
            u"Opens battery details"_s);
    }
    {
        SCOPED_TRACE("the setting off hides it");
        rig.settings.setShowBattery(false);
        relayout();
        EXPECT_FALSE(tile->isVisible());
    }
    {
        SCOPED_TRACE("no battery: no tile, whatever the setting");
        // The setting goes back on first, so that the missing battery alone can hide the tile.
        rig.settings.setShowBattery(true);
        rig.battery.setInfo(std::nullopt);
        relayout();
        EXPECT_FALSE(tile->isVisible());
    }
    EXPECT_EQ(accessibleName(item("preferencesButton")), u"Brevane Preferences"_s);
}

// Stands outside the fixture because each case builds a rig of its own.
TEST(ExpandedPanelButtonsTest, TheRowsButtonsAskForTheirWindows)
{
    struct Case
    {
        const char *button;
        const char *posted;
        std::optional<QString> pane;
    };
    const Case cases[] = {
        // The pane is there before the notification goes out, so Preferences opens on it.
        {"triageButton", "BrevaneOpenPreferences", u"triage"_s},
        {"batteryTile", "BrevaneOpenBattery", std::nullopt},
        {"preferencesButton", "BrevaneOpenPreferences", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        // A panel of its own for each press, as a person comes to it.
        NotchViewRig rig;
        rig.layout.setHovering(true);
        rig.layout.setPanelWidth(640);
        rig.settings.setShowBattery(true);
        rig.battery.setInfo(BatteryInfo {.percent = 50, .charging = false});
        QQuickItem *view = rig.load(kPanelView, rig.models());
        ASSERT_NE(view, nullptr) << rig.errors.toStdString();
        rig.settle();
        // The panel has to be fully open before a button's position is read, or the press would
        // aim at a place that the button is still moving away from.
        ASSERT_TRUE(
            waitUntil([&] { return child(view, "panelSlot")->property("amount").toDouble() == 1.0; }));
        QStringList posted;
        // Filled inside the callback and not after the click, so it shows what the pane was at the
        // moment of the notification.
        std::optional<QString> paneWhenPosted;
        // Declared after the values that the callbacks write to, so the tokens are destroyed
        // before those values.
        std::vector<ObservationToken> tokens;
        for (const QString &name : {u"BrevaneOpenPreferences"_s, u"BrevaneOpenBattery"_s}) {
            tokens.push_back(rig.notifications.observe(name, nullptr, [&, name](const QVariantMap &) {
                posted.append(name);
                paneWhenPosted = rig.settings.requestedPrefsPane();
            }));
        }
        QQuickItem *tilesRow = child(view, "tilesRow");
        // Each form has its own "triageButton", so the search starts at the form that shows. With
        // chosenForm 1 that is "triageForm1".
        const QByteArray form = "triageForm" + QByteArray::number(tilesRow->property("chosenForm").toInt());
        QQuickItem *button = std::string_view(c.button) == "triageButton"
            ? child(child(view, form.constData()), "triageButton")
            : child(view, c.button);
        ASSERT_NE(button, nullptr);
        QQuickWindow *window = button->window();
        const QPointF at = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        // A click is a press and a release at the same spot. The release names the left button as
        // its cause but has no button held any more.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, at, window->mapToGlobal(at), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &event);
        }
        // All notifications are joined, so one too many fails the check as surely as a wrong one.
        EXPECT_EQ(posted.join(u' ').toStdString(), c.posted);
        EXPECT_EQ(paneWhenPosted, c.pane);
    }
}

TEST_F(ExpandedPanelTest, EachTimeThePanelComesOnScreenItTakesTheDayAgain)
{
    // A day so far back cannot be taken for a fresh one.
    const QDateTime longAgo(QDate(2001, 1, 1), QTime(12, 0));
    // Puts the old day in before each check, so an earlier refresh cannot make a later check pass.
    // A day that was taken again lies less than a minute back, which leaves time for a slow
    // machine.
    const auto takesTheDay = [&](const std::function<void()> &bringBack) {
        panel->setProperty("today", longAgo);
        bringBack();
        relayout();
        return panel->property("today").toDateTime().secsTo(QDateTime::currentDateTime()) < 60;
    };
    EXPECT_TRUE(takesTheDay([&] {
        rig.layout.setHovering(false);
        relayout();
        rig.layout.setHovering(true);
    })) << "the pointer leaves and comes back";
    EXPECT_TRUE(takesTheDay([&] {
        rig.activity.post(ActivityItem {.title = u"Ann"_s, .duration = 8});
        relayout();
        rig.activity.dismiss(rig.activity.current()->id);
    })) << "a card takes the notch and goes";
    // The counter-check: the relayout alone does not renew the day, so the two results above come
    // from the panel's return.
    EXPECT_FALSE(takesTheDay([] {})) << "nothing happens";
}

// The panel is kept between showings, so its calendar and reminders sections
// ask again for what they show each time it comes on screen: a week that
// turned while it was away shows its own days with their events, although
// the store told of no change.
TEST(ExpandedPanelSectionsTest, CalendarAndRemindersAskAgainEachTimeThePanelComesOnScreen)
{
    // The rig and the store come before the models that are built on them, so they are destroyed
    // after those models.
    NotchViewRig rig;
    FakeCalendarStore store;
    store.setCalendars({{u"work"_s, u"Work"_s, {}, 0xff3366ffu}});
    CalendarModel calendar {store, rig.scheduler, rig.defaults};
    RemindersModel reminders {store, rig.scheduler, nullptr};
    const GridCalendar &grid = calendar.gridCalendar();
    // An event at noon on every day of this week and the next.
    QList<StoreEvent> events;
    const QDateTime firstDay = CalendarGrid::week(rig.scheduler.now(), grid).first();
    // Days 0 to 6 are the current week and 7 to 13 the next, so each day has a dot to show both
    // before and after the clock moves.
    for (int day = 0; day < 14; ++day) {
        const QDateTime noon = firstDay.addDays(day).addSecs(12 * 3600);
        events.append(StoreEvent {.id = u"e%1"_s.arg(day),
            .calendarId = u"work"_s,
            .title = u"Standup"_s,
            .start = noon,
            .end = noon.addSecs(900),
            .color = 0xff3366ffu});
    }
    store.setEvents(events);
    rig.settings.setShowCalendar(true);
    rig.settings.setShowReminders(true);
    rig.settings.setCalendarView(u"week"_s);
    calendar.start();
    reminders.setEnabled(true);
    // Waits until neither model has a fetch under way. It answers false if that does not come
    // about in time.
    const auto fetchesDone = [&] {
        return waitUntil([&] {
            return calendar.fetchesInFlightForTesting() == 0 && reminders.fetchesInFlightForTesting() == 0;
        });
    };
    ASSERT_TRUE(fetchesDone());

    // The rig's own calendar and reminders are replaced by the two above, and the other models
    // stay.
    QVariantMap models = rig.models();
    models[u"calendar"_s] = QVariant::fromValue<QObject *>(&calendar);
    models[u"reminders"_s] = QVariant::fromValue<QObject *>(&reminders);
    QQuickItem *view = rig.load(kPanelView, models);
    ASSERT_NE(view, nullptr) << rig.errors.toStdString();
    const auto showPanel = [&](bool shown) {
        rig.layout.setHovering(shown);
        rig.settle();
        return fetchesDone();
    };
    // The days the week strip shows, and those of them without a dot.
    const auto weekShown = [&](QList<QDateTime> &days, int &withoutDots) {
        // The section's loader carries its name.
        QQuickItem *loader = child(view, "CalendarSection");
        ASSERT_NE(loader, nullptr);
        // The loader's item is null while the section is not loaded, which the next check would
        // catch.
        auto *section = loader->property("item").value<QQuickItem *>();
        ASSERT_NE(section, nullptr);
        ASSERT_NE(section->property("state").value<CalendarSectionState *>(), nullptr);
        days.clear();
        withoutDots = 0;
        const QVariantList cells = section->property("state").value<CalendarSectionState *>()->weekCells();
        for (const QVariant &cell : cells) {
            const QVariantMap map = cell.toMap();
            days.append(map[u"day"_s].toDateTime());
            // Counts the days without a dot, so 0 means that the events of the whole week have
            // arrived.
            withoutDots += map[u"dots"_s].toList().isEmpty() ? 1 : 0;
        }
    };

    ASSERT_TRUE(showPanel(true));
    QList<QDateTime> days;
    // Starts at -1, so that a value left unset cannot pass for 0.
    int withoutDots = -1;
    // An ASSERT inside the lambda leaves just the lambda. This macro makes such a failure end the
    // test too.
    ASSERT_NO_FATAL_FAILURE(weekShown(days, withoutDots));
    EXPECT_EQ(days, CalendarGrid::week(rig.scheduler.now(), grid));
    EXPECT_EQ(withoutDots, 0);

    ASSERT_TRUE(showPanel(false));
    // 7 * 86400 = 604800 seconds, one week, passed while the panel is away.
    rig.scheduler.advance(7 * 86400);
    // Fetches that the moved clock may have set off are waited for first, so they are not counted
    // as answers to the showing below.
    ASSERT_TRUE(fetchesDone());
    const int reminderFetches = store.reminderFetchCount();
    ASSERT_TRUE(showPanel(true));
    ASSERT_NO_FATAL_FAILURE(weekShown(days, withoutDots));
    EXPECT_EQ(days, CalendarGrid::week(rig.scheduler.now(), grid)) << "the new week";
    EXPECT_EQ(withoutDots, 0) << "its days were asked for";
    EXPECT_TRUE(waitUntil([&] { return store.reminderFetchCount() > reminderFetches; }))
        << "the reminders were fetched again";
}

TEST_F(ExpandedPanelTest, OnlyTheDroppedFilesGoToTheShelfInOneCall)
{
    const QUrl report = QUrl::fromLocalFile(u"/home/ada/report.pdf"_s);
    const QUrl notes = QUrl::fromLocalFile(u"/home/ada/notes"_s);
    const QUrl web(u"https://example.com/page"_s);
    struct Case
    {
        // One inner list per call to the shelf: {{notes, report}} is a single call with two files,
        // and {} is no call at all.
        const char *name;
        QList<QUrl> urls;
        QList<QList<QUrl>> calls;
    };
    const Case cases[] = {
        {"two files, in the order they came", {notes, report}, {{notes, report}}},
        {"a web link between them is left out", {report, web, notes}, {{report, notes}}},
        {"a web link alone adds nothing", {web}, {}},
        {"a mail link adds nothing", {QUrl(u"mailto:ada@example.com"_s)}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The calls add up in the fake shelf, so they are cleared before each drop.
        rig.shelf.calls.clear();
        QMimeData mime;
        mime.setUrls(c.urls);
        // A list of URLs is accepted even when none of them is a file. What reaches the shelf is
        // checked separately below.
        EXPECT_TRUE(drop(mime)) << "the drop is accepted";
        EXPECT_EQ(rig.shelf.calls, c.calls);
    }
    {
        SCOPED_TRACE("a text snippet is no list of URLs: not taken");
        rig.shelf.calls.clear();
        QMimeData mime;
        // The text reads like the path of a file, but without a URL list in the data it does not
        // count as one.
        mime.setText(u"/home/ada/report.pdf"_s);
        EXPECT_FALSE(drop(mime));
        EXPECT_TRUE(rig.shelf.calls.isEmpty());
    }
}

} // namespace
} // namespace brevane
