/*
 * Checks which link schemes count as having an application, using association files written into a
 * temporary home and a temporary system folder. hasDefault() is asked about a scheme's default
 * handler, while canOpen() takes a whole URL and also accepts an application that merely declares
 * the scheme. Files are added step by step between the checks, so a changed answer can be laid to
 * the file just written.
 */
#include "platform/desktop/scheme_handlers.h"
#include "tests/fakes/scoped_environment.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// Makes the missing folders first: section() drops the last part of the path, so "/a/b/c.txt"
// gives "/a/b". A failed ASSERT ends only this helper, not the calling test. The file is closed
// when it goes out of scope, so its content can be read once this returns.
void write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

TEST(SchemeHandlers, AskTheDesktopsDefaultsOfTheUser)
{
    TempHome home;
    EXPECT_FALSE(SchemeHandlers::hasDefault(QStringLiteral("message"))) << "nothing registered";

    // Installed before the default is set, so that mimeapps.list names an entry that exists.
    write(home.path() + QStringLiteral("/.local/share/applications/mailer.desktop"),
        "[Desktop Entry]\nType=Application\nName=Mailer\nExec=true %u\nMimeType=x-scheme-handler/message;\n");
    write(home.path() + QStringLiteral("/.config/mimeapps.list"),
        "[Default Applications]\nx-scheme-handler/message=mailer.desktop\n");
    EXPECT_TRUE(SchemeHandlers::hasDefault(QStringLiteral("message")));
    EXPECT_FALSE(SchemeHandlers::hasDefault(QStringLiteral("brevane-unknown")));
}

// What the desktop can open, read from its association files: web and file links always; another
// scheme only where an installed application declares it, as the defaults, the folders' caches or the
// user's own entries say.
TEST(SchemeHandlers, OnlyALinkSomeInstalledApplicationTakesCanBeOpened)
{
    TempHome home;
    QTemporaryDir system;
    ScopedEnvironment env;
    // Both search lists point into the empty temporary folder, so applications installed on the
    // machine running the test can't change the answers. The "xdg" folder is never created.
    env.set("XDG_DATA_DIRS", system.path().toUtf8());
    env.set("XDG_CONFIG_DIRS", system.filePath(QStringLiteral("xdg")).toUtf8());
    const auto opens = [](const char *link) {
        return SchemeHandlers::canOpen(QUrl(QString::fromLatin1(link)));
    };
    for (const char *link : {"https://example.com/x", "http://example.com", "file:///tmp/a.txt"})
        EXPECT_TRUE(opens(link)) << link;
    for (const char *link :
        {"shortcuts://run-shortcut?name=Backup", "mailto:mia@example.com", "tel:+15550100"})
        EXPECT_FALSE(opens(link)) << link << " with no application at all";

    // The system folder's cache, naming an entry that is installed; one naming a missing entry counts
    // for nothing.
    write(system.filePath(QStringLiteral("applications/mailer.desktop")),
        "[Desktop Entry]\nType=Application\nName=Mailer\nExec=true %u\nMimeType=x-scheme-handler/mailto;\n");
    write(system.filePath(QStringLiteral("applications/mimeinfo.cache")),
        "[MIME Cache]\nx-scheme-handler/mailto=mailer.desktop;\nx-scheme-handler/tel=gone.desktop;\n");
    EXPECT_TRUE(opens("mailto:mia@example.com"));
    EXPECT_FALSE(opens("tel:+15550100"));
    // The user's own entry, which no cache lists yet.
    write(home.path() + QStringLiteral("/.local/share/applications/dialer.desktop"),
        "[Desktop Entry]\nType=Application\nName=Dialer\nExec=true "
        "%u\nMimeType=text/plain;x-scheme-handler/tel;\n");
    // The scheme stands second in the entry's MimeType list, after text/plain, so looking at the
    // first type alone would miss it.
    EXPECT_TRUE(opens("tel:+15550100"));
    // A default named in the user's associations.
    EXPECT_FALSE(opens("shortcuts://x"));
    // The entry named for shortcuts declares only mailto itself, so here the user's default is
    // what makes the link open.
    write(home.path() + QStringLiteral("/.config/mimeapps.list"),
        "[Removed Associations]\nx-scheme-handler/zoommtg=mailer.desktop\n"
        "[Default Applications]\nx-scheme-handler/shortcuts=mailer.desktop\n");
    EXPECT_TRUE(opens("shortcuts://x"));
    EXPECT_FALSE(opens("zoommtg://x")) << "a removed association adds nothing";
}

TEST(SchemeHandlers, AnXdgMimeEarlierInTheInheritedPathNeverRuns)
{
    TempHome home;
    QTemporaryDir planted;
    const QString mark = planted.filePath(QStringLiteral("ran"));
    // Were this script run, it would leave the mark file and print a handler name that could pass
    // for a real default; the two checks below cover both traces.
    write(planted.filePath(QStringLiteral("xdg-mime")),
        "#!/bin/sh\ntouch '" + mark.toUtf8() + "'\necho planted.desktop\n");
    // A newly written file isn't executable, and a PATH lookup would pass over it, leaving the
    // test with nothing to prove.
    ASSERT_TRUE(QFile::setPermissions(planted.filePath(QStringLiteral("xdg-mime")),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ScopedEnvironment env;
    env.set("PATH", planted.path().toUtf8() + ":/usr/bin:/bin");

    EXPECT_FALSE(SchemeHandlers::hasDefault(QStringLiteral("message")));
    EXPECT_FALSE(QFileInfo::exists(mark));
}

} // namespace
} // namespace brevane
