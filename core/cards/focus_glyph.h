#pragma once

#include "core/cards/triage_mode.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace brevane::FocusGlyph {

// The symbol that stands for a Focus. The system tells us only the name the user gave the Focus, never
// its icon, so the symbol is guessed from keywords in the name; the user may pick another one per Focus.
// The picks ("overrides") are a map from key() of a Focus name to a symbol name, kept by the settings.

// The symbol of a Focus without a recognisable name.
inline constexpr QStringView fallback = u"moon.fill";
// The key that counts as no name: the Focus filter's default label "Focus".
inline constexpr QStringView unnamedLabel = u"focus";

struct KeywordGroup
{
    QStringList keywords;
    QString symbol;
    bool operator==(const KeywordGroup &) const = default;
};

struct Choice
{
    QString symbol;
    QString name;
    bool operator==(const Choice &) const = default;
};

// The keyword groups, in the order they are tried.
[[nodiscard]] const QList<KeywordGroup> &builtIns();
// What the icon picker offers, in its order.
[[nodiscard]] const QList<Choice> &choices();

// The name trimmed of white space and line breaks, lower-cased: the index of the user's picks.
[[nodiscard]] QString key(const QString &name);
// No name, a blank one, or the default label in any letter case.
[[nodiscard]] bool isUnnamed(const std::optional<QString> &name);
// The symbol guessed from keywords in the name; `fallback` when none matches.
[[nodiscard]] QString defaultSymbol(const QString &name);
// The user's non-empty pick for the name, else the guessed symbol.
[[nodiscard]] QString symbol(const QString &name, const QMap<QString, QString> &overrides);
// The status item's symbol: the named Focus's symbol in any mode; without a named Focus "moon.fill",
// or none (the ordinary icon) in `everything`.
[[nodiscard]] std::optional<QString> menuBarSymbol(
    TriageMode mode, const std::optional<QString> &activeLabel, const QMap<QString, QString> &overrides);

} // namespace brevane::FocusGlyph
