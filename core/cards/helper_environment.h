#pragma once

#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>

namespace brevane::HelperEnvironment {

// Every helper tool the application runs gets this small, predictable environment instead of the one
// the application inherited, so that nothing it was started with (library-injection variables, a custom
// search path) reaches a tool. The app builds its helper processes from minimal(); this is only the rule.

inline constexpr QStringView path = u"/usr/bin:/bin";
inline constexpr QStringView fallbackLang = u"en_US.UTF-8";

// Exactly three entries, "PATH" (`path`), "HOME" (`home` as given) and "LANG" (`lang` when it is an
// acceptable language setting, else `fallbackLang`). A map rather than a struct so that the app copies
// it into a process environment entry by entry, and a test can see that nothing else is in it.
[[nodiscard]] QMap<QString, QString> minimal(const QString &home, const std::optional<QString> &lang);

} // namespace brevane::HelperEnvironment
