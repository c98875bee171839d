/*
 * Resolves a Focus name to a symbol in steps: `key` normalises the name, a non-empty override
 * stored under that key wins, and otherwise the keyword groups are tried in order until one
 * matches, with the moon as the last resort. `menuBarSymbol` sits on top of this and looks at the
 * triage mode only when the label counts as unnamed. The tables are built on first use and handed
 * out by reference.
 */
#include "core/cards/focus_glyph.h"

#include <QChar>
#include <QSet>

#include <string>

namespace brevane::FocusGlyph {

using namespace Qt::StringLiterals;

namespace {

// A word is a run of letters; digits, blanks and punctuation separate words. Combining marks belong to
// the letter they sit on, so a decomposed "é" does not cut a word in two.
bool isWordScalar(char32_t scalar)
{
    return QChar::isLetter(scalar) || QChar::isMark(scalar);
}

// Walks code points rather than UTF-16 units, so a letter stored as a surrogate pair is classified
// whole. "gym 2 run" gives "gym" and "run".
QSet<QString> wordsOf(const QString &key)
{
    QSet<QString> words;
    std::u32string word;
    // Two separators in a row leave `word` empty; the check keeps an empty string out of the set.
    const auto flush = [&] {
        if (!word.empty())
            words.insert(QString::fromUcs4(word.data(), qsizetype(word.size())));
        word.clear();
    };
    for (uint scalar : QStringView(key).toUcs4()) {
        if (isWordScalar(char32_t(scalar)))
            word.push_back(char32_t(scalar));
        else
            flush();
    }
    // The last word has no separator after it, so without this call the name "gym" would yield no
    // words.
    flush();
    return words;
}

// Long keywords and phrases may sit anywhere in the name ("meditat" in "Meditation"); short ones must
// be whole words, so that "Homework" is not "work" and "Running" is not "run".
bool matches(const QString &keyword, const QString &key, const QSet<QString> &words)
{
    // "sleep" has 5 units and is found inside "asleep", while "game" has 4 and does not match
    // "gamer".
    if (keyword.contains(u' ') || keyword.size() > 4)
        return key.contains(keyword);
    return words.contains(keyword);
}

} // namespace

const QList<KeywordGroup> &builtIns()
{
    // Order matters: "home workout" contains "workout" and gets the running figure before the
    // group with "home" is tried. Keywords must be lower-case, because they are compared
    // case-sensitively with a lower-cased key.
    static const QList<KeywordGroup> groups = {
        {{u"do not disturb"_s, u"dnd"_s}, u"moon.fill"_s},
        {{u"sleep"_s, u"bedtime"_s, u"wind down"_s}, u"bed.double.fill"_s},
        {{u"fitness"_s, u"workout"_s, u"gym"_s, u"exercise"_s, u"training"_s, u"run"_s}, u"figure.run"_s},
        {{u"work"_s, u"office"_s, u"meeting"_s}, u"lanyardcard.fill"_s},
        {{u"personal"_s, u"family"_s, u"home"_s}, u"person.fill"_s},
        {{u"driving"_s, u"drive"_s, u"car"_s, u"commute"_s}, u"car.fill"_s},
        {{u"gaming"_s, u"game"_s}, u"gamecontroller.fill"_s},
        {{u"reading"_s, u"read"_s}, u"book.fill"_s},
        {{u"mindful"_s, u"meditat"_s, u"breathe"_s}, u"leaf.fill"_s},
    };
    return groups;
}

const QList<Choice> &choices()
{
    // Every symbol the keyword groups can give is offered here too; others, such as "airplane",
    // come only from a user's pick.
    static const QList<Choice> list = {
        {u"moon.fill"_s, u"Moon"_s},
        {u"bed.double.fill"_s, u"Bed"_s},
        {u"lanyardcard.fill"_s, u"Work badge"_s},
        {u"briefcase.fill"_s, u"Briefcase"_s},
        {u"person.fill"_s, u"Person"_s},
        {u"house.fill"_s, u"House"_s},
        {u"car.fill"_s, u"Car"_s},
        {u"airplane"_s, u"Airplane"_s},
        {u"figure.run"_s, u"Running"_s},
        {u"figure.walk"_s, u"Walking"_s},
        {u"gamecontroller.fill"_s, u"Game controller"_s},
        {u"book.fill"_s, u"Book"_s},
        {u"graduationcap.fill"_s, u"Graduation cap"_s},
        {u"leaf.fill"_s, u"Leaf"_s},
        {u"brain.head.profile"_s, u"Mind"_s},
        {u"heart.fill"_s, u"Heart"_s},
        {u"star.fill"_s, u"Star"_s},
        {u"sparkles"_s, u"Sparkles"_s},
        {u"bolt.fill"_s, u"Bolt"_s},
        {u"headphones"_s, u"Headphones"_s},
        {u"music.note"_s, u"Music"_s},
        {u"paintbrush.fill"_s, u"Paintbrush"_s},
        {u"pencil"_s, u"Pencil"_s},
        {u"hammer.fill"_s, u"Hammer"_s},
        {u"laptopcomputer"_s, u"Laptop"_s},
        {u"video.fill"_s, u"Video"_s},
        {u"phone.fill"_s, u"Phone"_s},
        {u"cup.and.saucer.fill"_s, u"Coffee"_s},
        {u"fork.knife"_s, u"Meal"_s},
        {u"pawprint.fill"_s, u"Paw"_s},
        {u"building.columns.fill"_s, u"Lodge"_s},
    };
    return list;
}

QString key(const QString &name)
{
    // Picks are looked up by this exact result, so a change here would leave picks stored under
    // the former form unfound.
    return name.trimmed().toLower();
}

bool isUnnamed(const std::optional<QString> &name)
{
    if (!name)
        return true;
    const QString k = key(*name);
    return k.isEmpty() || k == unnamedLabel;
}

QString defaultSymbol(const QString &name)
{
    const QString k = key(name);
    if (k.isEmpty())
        return fallback.toString();
    const QSet<QString> words = wordsOf(k);
    for (const KeywordGroup &group : builtIns()) {
        for (const QString &keyword : group.keywords) {
            if (matches(keyword, k, words))
                return group.symbol;
        }
    }
    return fallback.toString();
}

QString symbol(const QString &name, const QMap<QString, QString> &overrides)
{
    // A missing entry yields an empty string, so no pick and an empty pick both lead to the guess.
    const QString pick = overrides.value(key(name));
    return pick.isEmpty() ? defaultSymbol(name) : pick;
}

std::optional<QString> menuBarSymbol(
    TriageMode mode, const std::optional<QString> &activeLabel, const QMap<QString, QString> &overrides)
{
    // An absent label counts as unnamed, so the dereference below has a value.
    if (!isUnnamed(activeLabel))
        return symbol(*activeLabel, overrides);
    if (mode == TriageMode::everything)
        return std::nullopt;
    return QStringLiteral("moon.fill");
}

} // namespace brevane::FocusGlyph
