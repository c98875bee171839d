/*
 * Turns the text of a desktop file into the command that starts the application. read gathers the
 * main group's keys into a hash, refuses entries by their flags, has splitExec cut Exec into
 * arguments and passes each through expand. Two layers of escaping are undone in that order: the
 * value's own escapes while the keys are gathered, the quoting of Exec afterwards. A refusal at
 * any step returns the entry with its name and no command.
 */
#include "core/messages/desktop_entry_launch.h"

#include <QHash>

#include <utility>

namespace brevane::DesktopEntryLaunch {

using namespace Qt::StringLiterals;

namespace {

// The escapes of a string value: \s \n \t \r \\ (anything else is kept as written).
QString unescapeValue(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash that ends the value has no partner and is kept as it stands, which also
        // keeps the read of the next character in range.
        if (c != u'\\' || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out.append(u' ');
            break;
        case 'n':
            out.append(u'\n');
            break;
        case 't':
            out.append(u'\t');
            break;
        case 'r':
            out.append(u'\r');
            break;
        case '\\':
            out.append(u'\\');
            break;
        // Both characters stay, so an escape meant for the quoting reaches splitExec whole: "\$5"
        // and "\\$5" in quotes both end up as $5.
        default:
            out.append(c);
            out.append(next);
        }
    }
    return out;
}

// The unlocalised keys of the [Desktop Entry] group (a later repeat of a key wins).
QHash<QString, QString> mainGroup(QStringView text)
{
    QHash<QString, QString> keys;
    bool inEntry = false;
    for (QStringView line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Another group's header turns reading off again, so a Name or Exec in an action's
            // group can't replace the application's own.
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // This covers a line without "=" (-1) and one with nothing before it (0).
        if (!inEntry || equals <= 0)
            continue;
        const QStringView key = line.first(equals).trimmed();
        if (key.contains(u'['))
            continue; // localised
        // The first "=" alone divides the line: "Exec=env A=1 app" keeps "env A=1 app" as its
        // value. Trimming comes before unescaping, so a space written as \s at either end
        // survives.
        keys.insert(key.toString(), unescapeValue(line.sliced(equals + 1).trimmed()));
    }
    return keys;
}

// An absent key arrives as an empty string and counts as false, as does "True" or "1".
bool isTrue(const QString &value)
{
    return value == u"true";
}

// One argument with its field codes expanded; none for a code the format does not know.
std::optional<QStringList> expand(
    const QString &argument, const QHash<QString, QString> &keys, const QString &path)
{
    // Alone, the codes for files, URLs and the icon stand for whole arguments (none here).
    static const QStringList kWhole {
        u"%f"_s, u"%F"_s, u"%u"_s, u"%U"_s, u"%d"_s, u"%D"_s, u"%n"_s, u"%N"_s, u"%v"_s, u"%m"_s};
    // An empty list drops the argument without refusing the entry: "app %U" becomes just "app".
    if (kWhole.contains(argument))
        return QStringList();
    if (argument == u"%i") {
        const QString icon = keys.value(u"Icon"_s);
        return icon.isEmpty() ? QStringList() : QStringList {u"--icon"_s, icon};
    }
    QString out;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        const QChar c = argument.at(i);
        if (c != u'%') {
            out.append(c);
            continue;
        }
        // A lone "%" at the end of an argument, as in "50%", refuses the whole command.
        if (++i == argument.size())
            return std::nullopt;
        switch (argument.at(i).unicode()) {
        case '%':
            out.append(u'%');
            break;
        case 'c':
            // The name goes in as it is, neither split nor scanned again: "My App" stays within
            // one argument, and a "%" in it is not taken for a code.
            out.append(keys.value(u"Name"_s));
            break;
        case 'k':
            out.append(path);
            break;
        case 'f':
        case 'F':
        case 'u':
        case 'U':
        case 'd':
        case 'D':
        case 'n':
        case 'N':
        case 'v':
        case 'm':
        case 'i':
            break; // inside an argument: nothing to put there
        default:
            return std::nullopt;
        }
    }
    return QStringList {out};
}

} // namespace

std::optional<QStringList> splitExec(QStringView exec)
{
    QStringList arguments;
    QString current;
    // Kept apart from current being empty, so that a quoted empty string still counts: a "" b
    // gives three arguments, the second one empty.
    bool inArgument = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (c == u'"') {
            inArgument = true;
            // A closing quote does not end the argument, so a"b c"d gives the single argument ab
            // cd.
            for (++i;; ++i) {
                if (i == exec.size())
                    return std::nullopt; // unclosed
                const QChar q = exec.at(i);
                if (q == u'"')
                    break;
                if (q == u'\\') {
                    if (i + 1 == exec.size())
                        return std::nullopt;
                    const QChar escaped = exec.at(++i);
                    if (escaped != u'"' && escaped != u'`' && escaped != u'$' && escaped != u'\\')
                        return std::nullopt;
                    current.append(escaped);
                    continue;
                }
                current.append(q);
            }
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArgument)
                arguments.append(std::exchange(current, QString()));
            inArgument = false;
            continue;
        }
        inArgument = true;
        current.append(c);
    }
    // The last argument has no blank after it to push it out.
    if (inArgument)
        arguments.append(current);
    return arguments;
}

Entry read(QStringView text, const QString &path)
{
    const QHash<QString, QString> keys = mainGroup(text);
    Entry entry {.name = keys.value(u"Name"_s)};
    if (keys.value(u"Type"_s) != u"Application" || isTrue(keys.value(u"Hidden"_s))
        || isTrue(keys.value(u"Terminal"_s)))
        return entry;
    const std::optional<QStringList> split = splitExec(keys.value(u"Exec"_s));
    if (!split)
        return entry;
    QStringList command;
    for (const QString &argument : *split) {
        const std::optional<QStringList> expanded = expand(argument, keys, path);
        if (!expanded)
            return entry;
        command.append(*expanded);
    }
    // A missing Exec splits into no arguments at all, and an Exec that begins with "" has no
    // program to name.
    if (command.isEmpty() || command.first().isEmpty())
        return entry;
    entry.command = command;
    const QString directory = keys.value(u"Path"_s);
    // A relative directory is left out, but the command still stands.
    if (directory.startsWith(u'/'))
        entry.workingDirectory = directory;
    return entry;
}

} // namespace brevane::DesktopEntryLaunch
