/*
 * Tests how the text of a desktop entry becomes a command that can be started without a shell.
 * Each case builds a small entry, passes it to DesktopEntryLaunch::read with a path and compares
 * the resulting name, argument list or working directory. An entry that must not start yields no
 * command, not an error.
 */
#include "core/messages/desktop_entry_launch.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QString kPath = u"/usr/share/applications/chat.desktop"_s;

// The action group comes first with an Exec of its own, so a reader that took the first Exec in
// the text would return not-this. The given lines land in the main group after Type, Name and
// Icon, which supply the values for %c and %i and let a case repeat a key such as Type.
QString entryWith(const QString &lines)
{
    return u"[Desktop Action New]\nExec=/usr/bin/not-this\n[Desktop Entry]\nType=Application\nName=Chat\nIcon=chat\n"_s
        + lines + u"\n"_s;
}

TEST(DesktopEntryLaunch, ExecBecomesACommandWithoutFilesOrURLs)
{
    // Backslashes are undone twice, first as a desktop entry value and then inside the quotes:
    // four in the entry become two, then one. File and URL codes vanish, %% becomes a percent
    // sign, and an unknown code or a lone % voids the command. So does %U by itself, because no
    // program is left.
    const struct
    {
        const char *exec;
        std::optional<QStringList> command;
    } rows[] = {
        {"/usr/bin/slack %U", QStringList {"/usr/bin/slack"}},
        {"signal-desktop --no-sandbox %u", QStringList {"signal-desktop", "--no-sandbox"}},
        {"  /opt/Chat/chat\t--flag  ", QStringList {"/opt/Chat/chat", "--flag"}},
        {"\"/opt/My Chat/chat\" %F", QStringList {"/opt/My Chat/chat"}},
        {"/usr/bin/flatpak run --command=chat org.chat.Chat @@u %u @@",
            QStringList {"/usr/bin/flatpak", "run", "--command=chat", "org.chat.Chat", "@@u", "@@"}},
        {"chat --title=%c --desktop=%k --rate=100%%",
            QStringList {"chat", "--title=Chat", "--desktop=" + kPath, "--rate=100%"}},
        {"chat %i", QStringList {"chat", "--icon", "chat"}},
        {"chat \"a \\\\\\\\ b \\\\$HOME \\\\\"q\\\\\"\"", QStringList {"chat", "a \\ b $HOME \"q\""}},
        // A shell's metacharacters are plain arguments: no shell ever reads them.
        {"chat ; rm -rf ~ | tee $(x)", QStringList {"chat", ";", "rm", "-rf", "~", "|", "tee", "$(x)"}},
        {"chat \"unclosed", std::nullopt},
        {"chat \"bad \\\\q escape\"", std::nullopt},
        {"chat %z", std::nullopt},
        {"chat 100%", std::nullopt},
        {"%U", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.exec);
        const DesktopEntryLaunch::Entry entry =
            DesktopEntryLaunch::read(entryWith(u"Exec="_s + QString::fromUtf8(row.exec)), kPath);
        // The name is read even in the rows where the command is refused.
        EXPECT_EQ(entry.name, u"Chat"_s);
        EXPECT_EQ(entry.command, row.command);
    }
}

TEST(DesktopEntryLaunch, OnlyAVisibleApplicationOutsideATerminalStartsAnything)
{
    // A relative Path is dropped but does not stop the start, and neither does NoDisplay, which
    // concerns menus. Exec[de] is a localized key and does not stand in for Exec.
    const struct
    {
        const char *lines;
        bool starts;
        std::optional<QString> directory;
    } rows[] = {
        {"Exec=chat\nPath=/srv/chat", true, u"/srv/chat"_s},
        {"Exec=chat\nPath=relative", true, std::nullopt},
        {"Exec=chat\nHidden=true", false, std::nullopt},
        {"Exec=chat\nTerminal=true", false, std::nullopt},
        {"Exec=chat\nType=Link", false, std::nullopt},
        {"Exec[de]=chat", false, std::nullopt},
        {"NoDisplay=true\nExec=chat", true, std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.lines);
        const DesktopEntryLaunch::Entry entry =
            DesktopEntryLaunch::read(entryWith(QString::fromUtf8(row.lines)), kPath);
        EXPECT_EQ(entry.command.has_value(), row.starts);
        EXPECT_EQ(entry.workingDirectory, row.directory);
    }
    // Without a [Desktop Entry] group nothing is taken over, so the result equals a default Entry.
    EXPECT_EQ(DesktopEntryLaunch::read(u"[Other]\nType=Application\nExec=chat\n"_s, kPath),
        DesktopEntryLaunch::Entry {});
}

} // namespace
} // namespace brevane
