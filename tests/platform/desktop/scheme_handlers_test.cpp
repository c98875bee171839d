#include "platform/desktop/scheme_handlers.h"
#include "tests/fakes/scoped_environment.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane {
namespace {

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

    write(home.path() + QStringLiteral("/.local/share/applications/mailer.desktop"),
        "[Desktop Entry]\nType=Application\nName=Mailer\nExec=true %u\nMimeType=x-scheme-handler/message;\n");
    write(home.path() + QStringLiteral("/.config/mimeapps.list"),
        "[Default Applications]\nx-scheme-handler/message=mailer.desktop\n");
    EXPECT_TRUE(SchemeHandlers::hasDefault(QStringLiteral("message")));
    EXPECT_FALSE(SchemeHandlers::hasDefault(QStringLiteral("brevane-unknown")));
}

TEST(SchemeHandlers, AnXdgMimeEarlierInTheInheritedPathNeverRuns)
{
    TempHome home;
    QTemporaryDir planted;
    const QString mark = planted.filePath(QStringLiteral("ran"));
    write(planted.filePath(QStringLiteral("xdg-mime")),
        "#!/bin/sh\ntouch '" + mark.toUtf8() + "'\necho planted.desktop\n");
    ASSERT_TRUE(QFile::setPermissions(planted.filePath(QStringLiteral("xdg-mime")),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ScopedEnvironment env;
    env.set("PATH", planted.path().toUtf8() + ":/usr/bin:/bin");

    EXPECT_FALSE(SchemeHandlers::hasDefault(QStringLiteral("message")));
    EXPECT_FALSE(QFileInfo::exists(mark));
}

} // namespace
} // namespace brevane
