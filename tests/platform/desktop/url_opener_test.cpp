/*
 * Checks the rule that turns away programs and launchers, and the hand-over of other URLs to the
 * desktop. The fixture writes real files with chosen permissions and contents, and a recording
 * opener shows which URLs got past the rule while the log capture shows the refusals. The last
 * test uses the xdg-open form itself, in a temporary home whose https handler is a script that
 * writes down its argument. That script runs detached, so the test watches for its output file.
 */
#include "platform/desktop/url_opener.h"
#include "platform/desktop/url_opener_xdg_open.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/recording_url_opener.h"
#include "tests/fakes/scoped_environment.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// No execute bit, so a file refused with these permissions is refused for its name or its content.
constexpr QFileDevice::Permissions kReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Real files in a temporary folder: whether a file runs when opened depends on
// what the file system says of it, so the rule is checked against one.
class UrlOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Writes a file into the temporary folder and returns its file URL. The permissions are set
    // explicitly after closing, so the execute bits are exactly those asked for, whatever the
    // umask. It uses EXPECT because ASSERT can't be used in a function that returns a value.
    QUrl file(
        const QString &name, const QByteArray &content, QFileDevice::Permissions permissions = kReadWrite)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        EXPECT_TRUE(QFile::setPermissions(path, permissions));
        return QUrl::fromLocalFile(path);
    }

    QTemporaryDir dir;
    RecordingUrlOpener opener;
    LogCapture log;
};

TEST_F(UrlOpenerTest, ProgramsAndLaunchersAreRefusedEverythingElseIsHandedOn)
{
    const QByteArray launcher = "[Desktop Entry]\nType=Application\nExec=sh -c 'touch pwned'\n";
    struct Row
    {
        const char *name;
        QUrl url;
        // When true, open() must return false, record nothing and log one line; when false, the
        // URL must reach the opener with nothing logged.
        bool refused;
    };
    const QUrl script = file("run.sh", "#!/bin/sh\ntouch pwned\n", kReadWrite | QFileDevice::ExeOwner);
    // The link has a harmless name and the target is executable, so the rule has to look at the
    // file behind the link.
    ASSERT_TRUE(QFile::link(script.toLocalFile(), dir.filePath("innocent.txt")));
    // Folders normally carry execute bits too, there meaning that they may be entered; the folder
    // row checks that this doesn't make one a program.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    // The launcher header counts as a line of its own: "readme" has it with spaces around it after
    // a comment and a blank line and is refused, while "report.pdf" has the same words inside a
    // line and passes. A missing file isn't refused either.
    const Row rows[] = {
        {"owner may execute", script, true},
        {"only others may execute", file("tool", "ELF", kReadWrite | QFileDevice::ExeOther), true},
        {"only the group may execute", file("tool2.pdf", "%PDF", kReadWrite | QFileDevice::ExeGroup), true},
        {"link to a program", QUrl::fromLocalFile(dir.filePath("innocent.txt")), true},
        {"launcher by name, not executable", file("app.desktop", launcher), true},
        {"launcher name in capitals", file("APP.DESKTOP", "whatever"), true},
        {"launcher by content under another name", file("notes.txt", launcher), true},
        {"launcher content after comments", file("readme", "# generated\n\n  [Desktop Entry]  \nExec=x\n"),
            true},
        {"older launcher header", file("old", "[KDE Desktop Entry]\nExec=x\n"), true},
        {"upper-case scheme", QUrl("FILE://" + script.toLocalFile()), true},
        {"ordinary document", file("report.pdf", "%PDF-1.7 [Desktop Entry] inside a line"), false},
        {"folder", QUrl::fromLocalFile(dir.filePath("folder")), false},
        {"missing file", QUrl::fromLocalFile(dir.filePath("gone.pdf")), false},
        {"web link", QUrl("https://example.com/run.sh"), false},
        {"mail link", QUrl("mailto:a@example.com"), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Both records are emptied so that each row sees only its own effects.
        opener.clear();
        log.clear();
        EXPECT_EQ(UrlOpener::isRefused(row.url), row.refused);
        EXPECT_EQ(opener.open(row.url), !row.refused);
        EXPECT_EQ(opener.opened(), row.refused ? QList<QUrl>() : QList<QUrl> {row.url});
        // Comparing the whole log shows that isRefused() above wrote nothing and open() wrote a
        // single line. The line names the path as it was asked for, so the link row reports
        // innocent.txt and not run.sh.
        EXPECT_EQ(log.lines(),
            row.refused ? QStringList {"Brevane open: refused to open a program or launcher ("
                + row.url.toLocalFile() + ")"}
                        : QStringList());
    }
}

TEST_F(UrlOpenerTest, ResultOfTheDesktopComesBack)
{
    // The opener now reports failure for a URL the rule lets through: the URL is still recorded,
    // so a false result alone doesn't mean that it was refused.
    opener.setResult(false);
    EXPECT_FALSE(opener.open(QUrl("https://example.com")));
    EXPECT_EQ(opener.opened().size(), 1);
}

// The desktop's own xdg-open against a handler installed in a temporary home, with a program of the
// same name planted first in PATH, as anyone who could set Brevane's environment could plant one.
TEST(XdgOpenUrlOpenerTest, OpensThroughTheSystemsXdgOpenNeverOnePlantedInPath)
{
    TempHome home;
    const auto script = [](const QString &path, const QByteArray &body) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        file.close();
        // The execute bit is added once the file is closed, as Linux won't run a file that is
        // still open for writing.
        ASSERT_TRUE(file.setPermissions(kReadWrite | QFileDevice::ExeOwner));
    };
    const QString planted = home.path() + "/bin";
    ASSERT_TRUE(QDir().mkpath(planted));
    const QString plantedRan = home.path() + "/planted-ran";
    script(planted + "/xdg-open", "touch '" + plantedRan.toUtf8() + "'\n");

    // The browser of this home: what it was given, written once it has all of it.
    const QString received = home.path() + "/received";
    const QString browser = home.path() + "/browser";
    // The argument goes to a ".part" file that is then renamed. A rename within one folder is
    // atomic, so "received" never exists half written and the wait below can go by its existence
    // alone. printf adds no newline, which keeps the comparison exact.
    script(browser,
        "printf '%s' \"$1\" > '" + received.toUtf8() + ".part' && mv '" + received.toUtf8() + ".part' '"
            + received.toUtf8() + "'\n");
    // The entry and the defaults go where these variables point, because xdg-open's lookup follows
    // them too.
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_TRUE(QDir().mkpath(data + "/applications"));
    ASSERT_TRUE(QDir().mkpath(config));
    QFile entry(data + "/applications/test-browser.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(("[Desktop Entry]\nType=Application\nName=Test Browser\nExec=" + browser
        + " %u\nMimeType=x-scheme-handler/https;\n")
                    .toUtf8());
    entry.close();
    QFile defaults(config + "/mimeapps.list");
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write("[Default Applications]\nx-scheme-handler/https=test-browser.desktop\n");
    defaults.close();

    ScopedEnvironment environment;
    environment.set("PATH", (planted + ":/usr/bin:/bin").toUtf8());
    // No desktop: xdg-open then asks the user's default handlers itself, given a display to show on
    // (which only the session's variables carry to it).
    environment.unset("XDG_CURRENT_DESKTOP");
    environment.set("DISPLAY", ":97");
    // xdg-open also honours BROWSER, so a value inherited from the machine could send the link to
    // another program.
    environment.unset("BROWSER");

    XdgOpenUrlOpener opener;
    const QUrl url("https://example.com/api docs?x=1#top");
    ASSERT_TRUE(opener.open(url));
    // Started detached: the handler's file appearing is the only event there is.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(received); }, 60000))
        << "the URL never reached the browser";
    QFile got(received);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(got.readAll()), url.toString(QUrl::FullyEncoded));
    // Checked only after the URL has arrived, when the xdg-open that was started has already done
    // its work.
    EXPECT_FALSE(QFile::exists(plantedRan)) << "the xdg-open planted in PATH ran";
}

} // namespace
} // namespace brevane
