/*
 * Tests finding an installed app by the id of its desktop entry and starting it. The fixture
 * writes entries into the applications folder of a temporary home; find reads the name from there
 * and resolves the program, and launch starts it as a detached process. The first test covers
 * which programs an Exec line may name. The second launches a shell script that records its
 * arguments and environment, and reads that record back.
 */
#include "platform/desktop/desktop_entry_launcher.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/scoped_environment.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

class DesktopEntryLauncherTest : public ::testing::Test
{
protected:
    // The entry goes wherever XDG_DATA_HOME points at the time of the call, and exec is written as
    // given, without escaping.
    void install(const QString &id, const QString &exec)
    {
        const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + u"/applications"_s;
        QDir().mkpath(folder);
        QFile entry(folder + u"/"_s + id + u".desktop"_s);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(("[Desktop Entry]\nType=Application\nName=Chat App\nExec=" + exec + "\n").toUtf8());
    }

    TempHome home;
};

TEST_F(DesktopEntryLauncherTest, FindsTheProgramByAbsolutePathOrInTheSystemFoldersOnly)
{
    // A program planted first in the inherited search path is never what a bare name means.
    const QString planted = home.path() + u"/bin"_s;
    QDir().mkpath(planted);
    QFile fake(planted + u"/true"_s);
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\n");
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ScopedEnvironment environment;
    environment.set("PATH", (planted + u":/usr/bin:/bin"_s).toUtf8());
    QFile notes(home.path() + u"/notes.txt"_s);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    const struct
    {
        const char *id;
        QString exec;
        // Without a value, the entry must still be found and named, but with no program to run.
        std::optional<QString> program;
    } rows[] = {
        {"bare", u"true %U"_s, u"/usr/bin/true"_s},
        {"absolute", u"/bin/sh -c exit"_s, u"/bin/sh"_s},
        {"relative", u"bin/true"_s, std::nullopt},
        {"missing", u"no-such-program-anywhere"_s, std::nullopt},
        {"not-executable", home.path() + u"/notes.txt"_s, std::nullopt},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.id);
        install(QString::fromLatin1(row.id), row.exec);
        const std::optional<DesktopEntryLauncher::Installed> installed =
            DesktopEntryLauncher::find(QString::fromLatin1(row.id));
        ASSERT_TRUE(installed);
        EXPECT_EQ(installed->name, u"Chat App"_s);
        EXPECT_EQ(installed->program, row.program);
    }
    EXPECT_FALSE(DesktopEntryLauncher::find(u"not-installed"_s));
    // An id containing a path is refused, even though this one would lead back to the "bare" entry
    // installed above.
    EXPECT_FALSE(DesktopEntryLauncher::find(u"../applications/bare"_s));
    EXPECT_FALSE(DesktopEntryLauncher::launch(u"missing"_s));
}

TEST_F(DesktopEntryLauncherTest, StartsTheAppWithTheHelperEnvironmentAndTheSession)
{
    // The app records its arguments and environment, then ends.
    const QString record = home.path() + u"/started"_s;
    const QString script = home.path() + u"/chat-app"_s;
    QFile app(script);
    ASSERT_TRUE(app.open(QIODevice::WriteOnly));
    // The script writes to a .part file and renames it when done, so once the record exists it is
    // complete and the wait below cannot catch it half written.
    app.write(("#!/bin/sh\n{ echo \"args:$*\"; env | sort; } > '" + record + ".part' && mv '" + record
        + ".part' '" + record + "'\n")
                  .toUtf8());
    // Closing writes out the buffered script, and Linux refuses to execute a file that is still
    // open for writing.
    app.close();
    app.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    install(u"chat-app"_s, script + u" --new-window %U"_s);

    ScopedEnvironment environment;
    environment.set("DISPLAY", ":42");
    // This variable and the next must be held back from the app, while DISPLAY has to reach it.
    environment.set("LD_PRELOAD", "/no/such/library.so");
    environment.set("BREVANE_TEST_SECRET", "not for apps");
    ASSERT_TRUE(DesktopEntryLauncher::launch(u"chat-app"_s));

    // A detached process: its file appearing is the only event there is.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(record); }, 60000));
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the app did not start";
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // %U stands for the addresses to open; none are passed, so it vanishes and is not handed over
    // as text.
    EXPECT_EQ(lines.value(0), u"args:--new-window"_s);
    EXPECT_TRUE(lines.contains(u"DISPLAY=:42"_s));
    EXPECT_TRUE(lines.contains(u"PATH=/usr/bin:/bin"_s));
    EXPECT_TRUE(lines.contains(u"HOME="_s + home.path()));
    for (const QString &line : lines) {
        EXPECT_FALSE(line.startsWith(u"LD_PRELOAD="_s));
        EXPECT_FALSE(line.startsWith(u"BREVANE_TEST_SECRET="_s));
    }
}

} // namespace
} // namespace brevane
