/*
 * Checks the Triage pane and its editor of mirrored VIP names from two sides. The pane tests load
 * the page offscreen over the rig's settings, change a setting or invoke an item's signal, and
 * read the visible result or the stored defaults. The editor tests drive the model directly,
 * without a page. Leaving for another pane and loading again makes a new showing, which drops what
 * was not stored: a previewed mode or an unsaved name.
 */
#include "app/prefs/mirror_vip_editor.h"
#include "app/prefs/triage_pane_model.h"
#include "tests/app/prefs/prefs_rig.h"
#include "tests/fakes/main_queue_pump.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The Triage pane offscreen over the rig's settings.
struct TriagePaneTest : ::testing::Test
{
    QQuickItem *load()
    {
        // Loading again replaces `view`, and item() searches the latest one. An item fetched
        // before a second load() has to be fetched again.
        view = rig.load("import Brevane\nTriagePane { width: 510; height: 3200 }\n");
        EXPECT_NE(view, nullptr) << rig.qml.errors().toStdString();
        return view;
    }
    [[nodiscard]] QQuickItem *item(const char *name) const { return child(view, name); }
    // The item has to exist: item() gives null for an unknown name, and this reads through it.
    [[nodiscard]] QString text(const char *name) const { return item(name)->property("text").toString(); }

    PrefsRig rig;
    QQuickItem *view = nullptr;
};

TEST_F(TriagePaneTest, RightNowShowsTheLiveModeAndWhoSetIt)
{
    rig.settings.setMode(TriageMode::vipOnly);
    load();
    EXPECT_EQ(text("modeTitle"), u"VIPs and codes only"_s);
    EXPECT_TRUE(text("modeDescription").startsWith(u"Your people and your codes only."_s));
    EXPECT_TRUE(text("modeSource").startsWith(u"No Focus is driving Brevane yet."_s));

    // A Focus applied while the page shows.
    rig.settings.setModeSource(TriageSource::focusFilter);
    rig.settings.setFocusLabel(u"Work"_s);
    rig.settings.setMode(TriageMode::silent);
    EXPECT_EQ(text("modeTitle"), u"Nothing gets through"_s);
    EXPECT_TRUE(text("modeSource").startsWith(u"Set by your \u201CWork\u201D Focus."_s));
}

TEST_F(TriagePaneTest, TheMirrorStatusShowsOnlyWhenThereIsOneAndIsGreenWhenOn)
{
    load();
    QQuickItem *status = item("mirrorStatus");
    EXPECT_FALSE(status->isVisible());
    // Nothing but the status text changes between the two colour reads, so the colour follows from
    // that text.
    rig.settings.setMirrorStatus(u"Off."_s);
    EXPECT_TRUE(status->isVisible());
    const QColor off = status->property("color").value<QColor>();
    rig.settings.setMirrorStatus(
        u"On. The notification database is holding 3 notifications from your apps right now."_s);
    const QColor on = status->property("color").value<QColor>();
    EXPECT_NE(on, off);
    EXPECT_GT(on.greenF(), on.redF());
}

TEST_F(TriagePaneTest, IconRowsFollowTheKnownFocusesAndPicksWriteTheDictionary)
{
    load();
    EXPECT_TRUE(item("focusIconsEmpty")->isVisible());
    EXPECT_EQ(item("focusIconPicker"), nullptr);

    rig.settings.setKnownFocusLabels({u"Work"_s, u"Studio"_s});
    EXPECT_FALSE(item("focusIconsEmpty")->isVisible());
    QQuickItem *work = item("focusIconRow_Work");
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->property("subtitle"), u"Automatic, from the name"_s);
    EXPECT_EQ(item("focusIconRow_Studio")->property("subtitle"),
        u"Automatic: not a built-in Focus name, so the moon"_s);
    QQuickItem *picker = child(work, "focusIconPicker");
    // The first option is the automatic choice and carries the guessed symbol, so the user sees
    // what it would give.
    const QVariantMap automatic = picker->property("options").toList().value(0).toMap();
    EXPECT_EQ(automatic.value(u"text"_s), u"Automatic"_s);
    EXPECT_EQ(automatic.value(u"symbol"_s), u"lanyardcard.fill"_s);
    EXPECT_EQ(picker->property("value"), u""_s) << "Automatic shows as picked";
    // The menu shows each option with its symbol, "Automatic" with the one guessed from the name.
    QObject *popup = child(picker, "pickerBox")->property("popup").value<QObject *>();
    QMetaObject::invokeMethod(popup, "open");
    QStringList symbols;
    // A std::function, because the lambda calls itself. It walks child items depth first and reads
    // the symbol's name from the glyph's parent, skipping hidden glyphs.
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->objectName() == u"cardSymbolGlyph"_s && item->isVisible())
            symbols << item->parentItem()->property("name").toString();
        for (QQuickItem *inner : item->childItems())
            collect(inner);
    };
    ASSERT_TRUE(waitUntil([&] {
        // Emptied on each poll; the menu may need several passes to fill, and old finds would pile
        // up.
        symbols.clear();
        collect(rig.qml.window()->contentItem());
        return symbols.contains(u"heart.fill"_s);
    }));
    EXPECT_TRUE(symbols.contains(u"lanyardcard.fill"_s));
    QMetaObject::invokeMethod(popup, "close");

    QMetaObject::invokeMethod(picker, "picked", Q_ARG(QVariant, u"heart.fill"_s));
    // The label is stored in lower case as the key: a pick for "Work" is written under "work".
    EXPECT_EQ(rig.defaults.object(u"focusIcons"_s).toMap(), (QVariantMap {{u"work"_s, u"heart.fill"_s}}));
    // Looked up again instead of through `work`, so the check holds even if the pick rebuilt the
    // rows.
    EXPECT_EQ(item("focusIconRow_Work")->property("subtitle"), u"Your pick"_s);
    QMetaObject::invokeMethod(
        child(item("focusIconRow_Work"), "focusIconPicker"), "picked", Q_ARG(QVariant, u""_s));
    EXPECT_TRUE(rig.defaults.object(u"focusIcons"_s).toMap().isEmpty());
}

TEST_F(TriagePaneTest, TheStepsCollapseOnceAFilterWasUsedAndTheCommandCopies)
{
    load();
    EXPECT_TRUE(item("focusSteps")->isVisible());
    EXPECT_FALSE(item("focusStepsDisclosure")->isVisible());

    rig.defaults.setValue(u"hasUsedFocusFilter"_s, true);
    // The flag is written while the page is up, so the pane is left and loaded again before its
    // effect is checked.
    rig.prefs->select(u"general"_s);
    load();
    EXPECT_FALSE(item("focusSteps")->isVisible());
    EXPECT_TRUE(item("focusStepsDisclosure")->isVisible());
    EXPECT_FALSE(item("focusStepsCollapsed")->isVisible()) << "collapsed at first";

    QQuickItem *copy = item("copyFocusCommand");
    QMetaObject::invokeMethod(copy, "clicked");
    QMetaObject::invokeMethod(item("copyEndFocusCommand"), "clicked");
    // The clipboard keeps its texts in order: Apply with the mode and the Focus label as its two
    // strings, then Clear, which takes none.
    EXPECT_EQ(rig.clipboard.texts(),
        (QStringList {u"dbus-send --session --type=method_call --dest=com.brevane.FocusFilter "
                      u"/com/brevane/FocusFilter com.brevane.FocusFilter1.Apply "
                      u"string:vipOnly string:Work"_s,
            u"dbus-send --session --type=method_call --dest=com.brevane.FocusFilter "
            u"/com/brevane/FocusFilter com.brevane.FocusFilter1.Clear"_s}));
    EXPECT_EQ(copy->property("text"), u"Copied"_s);
}

TEST_F(TriagePaneTest, TheExplorerPreviewsWithoutEverWritingTheMode)
{
    rig.settings.setMode(TriageMode::triage);
    load();
    QQuickItem *picker = item("explorerPicker");
    QQuickItem *preview = item("explorerPreview");
    EXPECT_EQ(picker->property("value"), u"triage"_s);
    EXPECT_EQ(text("explorerNote"), u"This is what Brevane is doing right now."_s);
    EXPECT_TRUE(preview->property("showsCard").toBool());

    // Both the mode and its stored value are compared after the pick, since a preview could leak
    // into either.
    const QVariant storedBefore = rig.defaults.object(u"triageMode"_s);
    QMetaObject::invokeMethod(picker, "picked", Q_ARG(QVariant, u"silent"_s));
    EXPECT_TRUE(preview->property("holdsCard").toBool());
    EXPECT_EQ(text("explorerNote"), u"Preview only. Nothing here changes what Brevane is doing."_s);
    EXPECT_EQ(rig.settings.mode(), TriageMode::triage);
    EXPECT_EQ(rig.defaults.object(u"triageMode"_s), storedBefore);

    // The live mode catching up with the pick.
    rig.settings.setMode(TriageMode::silent);
    // The note compares the pick with the live mode: silent against silent reads as live again
    // although the pick did not move.
    EXPECT_EQ(text("explorerNote"), u"This is what Brevane is doing right now."_s);
    rig.settings.setMode(TriageMode::everything);
    EXPECT_EQ(picker->property("value"), u"silent"_s) << "the pick stays";

    // Leaving the pane and coming back shows the live mode again.
    rig.prefs->select(u"general"_s);
    load();
    EXPECT_EQ(item("explorerPicker")->property("value"), u"everything"_s);
}

// The VIPs-in-other-apps editor's rows and save.
struct MirrorVipEditorTest : ::testing::Test
{
    QStringList names() const
    {
        QStringList list;
        for (const MirrorVipEditor::Row &row : editor.rows())
            list << row.name;
        return list;
    }
    void type(const QStringList &typed)
    {
        // Rows come from the stored names first, then blank ones are added up to the number typed.
        // No row is removed, so the store must not hold more names than `typed`.
        editor.load();
        while (editor.rows().size() < typed.size())
            editor.add();
        for (qsizetype i = 0; i < typed.size(); ++i)
            editor.setName(editor.rows().at(i).id.toString(), typed.at(i));
    }

    PrefsRig rig;
    // Declared after the rig, whose settings it refers to.
    MirrorVipEditor editor {rig.settings};
};

TEST_F(MirrorVipEditorTest, SavesOnlyWholeNamesCleaned)
{
    struct Case
    {
        QStringList typed;
        bool saved;
        QStringList stored;
    };
    // One unfinished name refuses the whole save, as with "Ann Lee" and "Bo". Outer and repeated
    // spaces are cut, blank rows are left out, and names equal but for case and accents are kept
    // once, in the first spelling: "ZOE LEE" goes, "Zoë Lee" stays.
    const Case cases[] = {
        {{u"Ann"_s}, false, {}},
        {{u"Ann Lee"_s, u"Bo"_s}, false, {}},
        {{u"Ann Lee"_s}, true, {u"Ann Lee"_s}},
        {{u"   Ann    Lee  "_s}, true, {u"Ann Lee"_s}},
        {{u"   "_s, u""_s}, true, {}},
        {{u"Zoë Lee"_s, u"ZOE LEE"_s}, true, {u"Zoë Lee"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.join(u'|').toStdString());
        // A known old value before each case, so a refused save shows as an untouched store.
        rig.settings.setMirrorVIPNames({u"Old Name"_s});
        type(c.typed);
        EXPECT_EQ(editor.save(), c.saved);
        const QStringList expected = c.saved ? c.stored : QStringList {u"Old Name"_s};
        EXPECT_EQ(rig.defaults.object(u"mirrorVIPNames"_s).toStringList(), expected);
        // After a save the rows are the stored names; a refused save leaves them as typed.
        EXPECT_EQ(names(), c.saved ? c.stored : c.typed);
    }
    // An empty list gives no rows until the editor is shown again, then one blank row.
    type({u" "_s});
    ASSERT_TRUE(editor.save());
    EXPECT_TRUE(editor.rows().isEmpty());
    editor.load();
    EXPECT_EQ(names(), QStringList {QString()});
}

TEST_F(MirrorVipEditorTest, RowsMarkAFirstNameAloneAndNameTheirRemoval)
{
    type({u"Ann"_s, u""_s});
    const QModelIndex ann = editor.index(0);
    const QModelIndex blank = editor.index(1);
    EXPECT_TRUE(editor.data(ann, MirrorVipEditor::NeedsLastNameRole).toBool());
    // A blank row is no half-typed name and gets no mark.
    EXPECT_FALSE(editor.data(blank, MirrorVipEditor::NeedsLastNameRole).toBool());
    EXPECT_TRUE(editor.anyNeedsLastName());
    EXPECT_EQ(editor.data(ann, MirrorVipEditor::RemoveLabelRole), u"Remove Ann"_s);
    EXPECT_EQ(editor.data(blank, MirrorVipEditor::RemoveLabelRole), u"Remove this person"_s);

    editor.remove(editor.rows().at(0).id.toString());
    // The same index twice: after the first removal the blank row has moved up to 0.
    editor.remove(editor.rows().at(0).id.toString());
    EXPECT_TRUE(editor.rows().isEmpty());
    editor.add();
    EXPECT_EQ(names(), QStringList {QString()});
    EXPECT_TRUE(rig.defaults.object(u"mirrorVIPNames"_s).isNull()) << "only Save writes";
}

TEST_F(TriagePaneTest, TheEditorReloadsTheStoredNamesEachTimeItShows)
{
    rig.settings.setMirrorVIPNames({u"Ann Lee"_s});
    load();
    // The editor belongs to the triage model, not to the page, so this reference is still used
    // after the second load.
    MirrorVipEditor &editor = *rig.prefs->triage()->mirrorEditor();
    editor.setName(editor.rows().at(0).id.toString(), u"Ann"_s);
    EXPECT_TRUE(item("mirrorWarning")->isVisible());
    EXPECT_TRUE(item("mirrorNeedsLastName")->isVisible());
    rig.prefs->select(u"general"_s);
    load();
    EXPECT_EQ(editor.rows().at(0).name, u"Ann Lee"_s) << "unsaved edits are dropped";
    EXPECT_FALSE(item("mirrorWarning")->isVisible());
}

} // namespace
} // namespace brevane
