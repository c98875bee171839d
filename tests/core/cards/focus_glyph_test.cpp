/*
 * Checks how a Focus name leads to a symbol. key normalises the name, symbol looks that up in the
 * user's overrides and otherwise falls back to defaultSymbol, which matches words against the
 * keyword groups. menuBarSymbol adds the triage mode, which matters only while the Focus has no
 * real name. The last test ties the keyword groups to the list of symbols offered for picking.
 */
#include "core/cards/focus_glyph.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace brevane::FocusGlyph {
namespace {

using namespace Qt::StringLiterals;

// key trims Unicode white space such as the em space and lowercases letters beyond ASCII. A name
// is unnamed if it is missing, blank or just "focus" in any case; "Focus 2" is a name.
TEST(FocusGlyph, KeyAndUnnamed)
{
    EXPECT_EQ(key(u"  Deep Work \n"_s), u"deep work"_s);
    EXPECT_EQ(key(u"\u2003Ärger\t"_s), u"ärger"_s);

    const struct
    {
        std::optional<QString> name;
        bool unnamed;
    } rows[] = {
        {std::nullopt, true},
        {u""_s, true},
        {u" \n\t"_s, true},
        {u"Focus"_s, true},
        {u" FOCUS "_s, true},
        {u"focus"_s, true},
        {u"Focus 2"_s, false},
        {u"Work"_s, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(isUnnamed(r.name), r.unnamed);
    }
}

// The name is split into words at everything that is not a letter, and the first group with a
// matching keyword wins. "Homework" contains both "home" and "work", but as four-letter keywords
// they must stand alone, so it gets moon.fill, which is also the answer when nothing matches.
TEST(FocusGlyph, DefaultSymbolFromKeywords)
{
    const struct
    {
        const char16_t *name;
        const char16_t *symbol;
    } rows[] = {
        {u"Do Not Disturb", u"moon.fill"},
        {u"DO NOT DISTURB", u"moon.fill"},
        {u"DND", u"moon.fill"},
        {u"Work", u"lanyardcard.fill"},
        {u"  work  ", u"lanyardcard.fill"},
        {u"Deep-Work", u"lanyardcard.fill"},
        {u"Work2", u"lanyardcard.fill"}, // digits separate words
        // Four letters or fewer must be a whole word; "workout" is not in these names.
        {u"Homework", u"moon.fill"},
        {u"Workshop", u"moon.fill"},
        {u"Running", u"moon.fill"},
        {u"Morning Run", u"figure.run"},
        {u"Dndx", u"moon.fill"},
        // Groups are tried in order: fitness precedes work.
        {u"Work Fitness", u"figure.run"},
        {u"Workout", u"figure.run"},
        {u"Meditation", u"leaf.fill"},
        {u"Wind Down", u"bed.double.fill"},
        {u"Sleeping", u"bed.double.fill"},
        {u"Office hours", u"lanyardcard.fill"},
        {u"Family time", u"person.fill"},
        {u"Home", u"person.fill"},
        {u"Commute", u"car.fill"},
        {u"Car", u"car.fill"},
        {u"Carpool", u"moon.fill"},
        {u"Test Driver", u"car.fill"}, // "drive" has five letters and may sit inside a word
        {u"Game night", u"gamecontroller.fill"},
        {u"Read", u"book.fill"},
        {u"Breathe", u"leaf.fill"},
        {u"Gym", u"figure.run"},
        {u"Café-Gym", u"figure.run"},
        {u"Cafe\u0301 Gym", u"figure.run"},
        {u"12:30 / 2", u"moon.fill"},
        {u"", u"moon.fill"},
        {u"Errands", u"moon.fill"},
    };
    for (const auto &r : rows) {
        // The rows hold null-terminated UTF-16 literals, so no length is needed here.
        const QString name = QString::fromUtf16(r.name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(defaultSymbol(name), QString::fromUtf16(r.symbol));
    }
}

TEST(FocusGlyph, NonLetterScriptsSplitWords)
{
    // Letters of any script form words, so a short keyword next to one is not a whole word;
    // a digit of another script separates just like an ASCII one.
    EXPECT_EQ(defaultSymbol(u"gymβ"_s), u"moon.fill"_s);
    // The digit leaves "gym" and "run" as whole words, and each leads to this symbol.
    EXPECT_EQ(defaultSymbol(u"gym\u0663run"_s), u"figure.run"_s);
}

TEST(FocusGlyph, UserPickWinsUnlessEmpty)
{
    // The keys are in the form that key produces, which is how " WORK " finds "work". The empty
    // value for "reading" counts as no pick, so the keyword default applies.
    const QMap<QString, QString> overrides = {
        {u"work"_s, u"heart.fill"_s},
        {u"reading"_s, u""_s},
    };
    EXPECT_EQ(symbol(u" WORK "_s, overrides), u"heart.fill"_s);
    EXPECT_EQ(symbol(u"Reading"_s, overrides), u"book.fill"_s);
    EXPECT_EQ(symbol(u"Gym"_s, overrides), u"figure.run"_s);
    EXPECT_EQ(symbol(u"Work"_s, {}), u"lanyardcard.fill"_s);
}

// Without a real name the mode decides: everything gives no symbol, the other modes give the moon.
// A named Focus goes through the overrides and keywords instead, so "Errands" gets its moon from
// the keyword fallback.
TEST(FocusGlyph, MenuBarSymbol)
{
    const QMap<QString, QString> overrides = {{u"work"_s, u"star.fill"_s}};
    const struct
    {
        TriageMode mode;
        std::optional<QString> label;
        std::optional<QString> symbol;
    } rows[] = {
        {TriageMode::triage, std::nullopt, u"moon.fill"_s},
        {TriageMode::vipOnly, u"Focus"_s, u"moon.fill"_s},
        {TriageMode::silent, u"  "_s, u"moon.fill"_s},
        {TriageMode::everything, std::nullopt, std::nullopt},
        {TriageMode::everything, u"Focus"_s, std::nullopt},
        // A named Focus shows its symbol whatever the mode.
        {TriageMode::everything, u"Gym"_s, u"figure.run"_s},
        {TriageMode::silent, u"Work"_s, u"star.fill"_s},
        {TriageMode::triage, u"Errands"_s, u"moon.fill"_s},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(rawValue(r.mode).toStdString() + " / " + r.label.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(menuBarSymbol(r.mode, r.label, overrides), r.symbol);
    }
}

TEST(FocusGlyph, Tables)
{
    // Stops the test on a wrong size, so first() and last() below are not reached with an empty
    // table.
    ASSERT_EQ(builtIns().size(), 9);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(builtIns().first(), (KeywordGroup {{u"do not disturb"_s, u"dnd"_s}, u"moon.fill"_s}));
    EXPECT_EQ(builtIns().last(), (KeywordGroup {{u"mindful"_s, u"meditat"_s, u"breathe"_s}, u"leaf.fill"_s}));
    ASSERT_EQ(choices().size(), 31);
    EXPECT_EQ(choices().at(0), (Choice {u"moon.fill"_s, u"Moon"_s}));
    EXPECT_EQ(choices().at(2), (Choice {u"lanyardcard.fill"_s, u"Work badge"_s}));
    EXPECT_EQ(choices().at(30), (Choice {u"building.columns.fill"_s, u"Lodge"_s}));
    // Every guessed symbol can also be picked by hand.
    for (const KeywordGroup &group : builtIns()) {
        // Only the symbols are compared, since a group has keywords where a choice has a label.
        EXPECT_TRUE(std::any_of(choices().begin(), choices().end(), [&](const Choice &c) {
            return c.symbol == group.symbol;
        })) << group.symbol.toStdString();
    }
}

} // namespace
} // namespace brevane::FocusGlyph
