#include "core/prefs/triage_texts.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

TEST(TriageTextsTest, TheSourceLineNamesTheFocusAsStoredOrFallsBack)
{
    const QString change =
        u". Change it on that Focus's Brevane filter, in the desktop setting or script that applies it."_s;
    struct Case
    {
        TriageSource source;
        std::optional<QString> label;
        QString line;
    };
    const QString unset =
        u"No Focus is driving Brevane yet. Set one up below and Brevane follows it from then on."_s;
    const QString anyFocus = u"Set by one of your Focus modes"_s + change;
    const Case cases[] = {
        {TriageSource::unset, u"Work"_s, unset},
        {TriageSource::unset, std::nullopt, unset},
        {TriageSource::focusFilter, std::nullopt, anyFocus},
        {TriageSource::focusFilter, u""_s, anyFocus},
        {TriageSource::focusFilter, u"   "_s, anyFocus},
        {TriageSource::focusFilter, u"FOCUS"_s, anyFocus},
        {TriageSource::focusFilter, u"Work"_s, u"Set by your \u201CWork\u201D Focus"_s + change},
        // Shown as stored, surrounding blanks inside the quotation marks.
        {TriageSource::focusFilter, u" Deep Work "_s,
            u"Set by your \u201C Deep Work \u201D Focus"_s + change},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label.value_or(u"(none)"_s).toStdString());
        EXPECT_EQ(TriageTexts::modeSourceLine(c.source, c.label), c.line);
    }
}

TEST(TriageTextsTest, TheExplorerSaysWhenItShowsSomethingElseThanTheLiveMode)
{
    const QString live = u"This is what Brevane is doing right now."_s;
    const QString preview = u"Preview only. Nothing here changes what Brevane is doing."_s;
    EXPECT_EQ(TriageTexts::explorerNote(std::nullopt, TriageMode::triage), live);
    EXPECT_EQ(TriageTexts::explorerNote(TriageMode::triage, TriageMode::triage), live);
    EXPECT_EQ(TriageTexts::explorerNote(TriageMode::silent, TriageMode::triage), preview);
}

TEST(TriageTextsTest, IconRowsSayWhereTheirIconComesFrom)
{
    const QMap<QString, QString> picks {{u"work"_s, u"heart.fill"_s}, {u"gym"_s, u""_s}};
    struct Case
    {
        QString label;
        QMap<QString, QString> overrides;
        QString subtitle;
    };
    const QString moon = u"Automatic: not a built-in Focus name, so the moon"_s;
    const Case cases[] = {
        {u"Work"_s, {}, u"Automatic, from the name"_s},
        {u"Studio"_s, {}, moon},
        // Its automatic symbol is the moon itself.
        {u"Do Not Disturb"_s, {}, moon},
        {u"Work"_s, picks, u"Your pick"_s},
        {u"  WORK "_s, picks, u"Your pick"_s},
        // An empty pick is no pick.
        {u"Gym"_s, picks, u"Automatic, from the name"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        EXPECT_EQ(TriageTexts::focusIconSubtitle(c.label, c.overrides), c.subtitle);
    }
}

TEST(TriageTextsTest, PickingAnIconStoresItUnderTheNamesKeyAndAutomaticRemovesIt)
{
    QMap<QString, QString> icons = TriageTexts::pickedFocusIcon({}, u" Work "_s, u"heart.fill"_s);
    EXPECT_EQ(icons, (QMap<QString, QString> {{u"work"_s, u"heart.fill"_s}}));
    icons = TriageTexts::pickedFocusIcon(icons, u"Sleep"_s, u"bed.double.fill"_s);
    icons = TriageTexts::pickedFocusIcon(icons, u"WORK"_s, u""_s);
    EXPECT_EQ(icons, (QMap<QString, QString> {{u"sleep"_s, u"bed.double.fill"_s}}));
}

TEST(TriageTextsTest, OnlyABlankOrAWholeNameNeedsNoLastName)
{
    for (const QString &name : {u""_s, u"   "_s, u"\t"_s, u"Ann Lee"_s, u"  Ann   Lee "_s, u"Ann\nLee"_s})
        EXPECT_FALSE(TriageTexts::needsLastName(name)) << name.toStdString();
    for (const QString &name : {u"Ann"_s, u" Ann "_s})
        EXPECT_TRUE(TriageTexts::needsLastName(name)) << name.toStdString();
}

TEST(TriageTextsTest, TheSetupStepsNameTheCopyButtonsAndWhereToBindThemButNoCommand)
{
    const QStringList steps = TriageTexts::focusSetupSteps().split(u'\n');
    EXPECT_EQ(steps.size(), 5);
    EXPECT_FALSE(steps.join(u'\n').contains(u"dbus-send"_s)) << "commands come from the copy buttons";
    EXPECT_TRUE(steps.at(1).contains(u"Copy Focus Command"_s));
    EXPECT_TRUE(steps.at(2).contains(u"GNOME: Settings"_s));
    EXPECT_TRUE(steps.at(2).contains(u"KDE Plasma: System Settings"_s));
    EXPECT_TRUE(steps.at(3).contains(u"Copy End Command"_s));
}

} // namespace
} // namespace brevane
