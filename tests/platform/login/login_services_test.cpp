/*
 * Runs the code that starts the program at login against a temporary home folder and a shell
 * script that takes the place of systemctl. The script logs each call and picks its answer from
 * the call's second argument, so a test can check the returned status, the files on disk and the
 * exact commands together. With a running manager, its answer to `show` follows whether the unit
 * file exists, which lets registering and unregistering change the reported status without
 * systemd. The last test covers how the login command is chosen from the files around the program.
 */
#include "platform/login/login_services.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// A stand-in for systemctl: appends its arguments to a log and answers as a user manager that runs
// (or, with `running` false, as systemctl answers where none does).
class StubSystemctl
{
public:
    // The path is set before the script is opened, so if opening fails, path() names a file that
    // does not exist.
    explicit StubSystemctl(bool running)
    {
        m_path = m_dir.filePath(u"systemctl"_s);
        QFile script(m_path);
        if (!script.open(QIODevice::WriteOnly))
            return;
        const QByteArray log = m_dir.filePath(u"calls"_s).toUtf8();
        // `$*` joins the arguments with spaces and `>>` appends, so each call adds one line, such
        // as `--user daemon-reload`. The quotes keep a log path with spaces in one piece.
        QByteArray body = "#!/bin/sh\necho \"$*\" >> '" + log + "'\n";
        if (running) {
            // The calls begin with `--user`, so the verb is `$2`. Verbs without a branch, such as
            // `enable` and `daemon-reload`, print nothing and succeed. The doubled backslashes
            // leave `\n` in the script for printf to expand, while the single ones end lines of
            // the script itself.
            body +=
                "case \"$2\" in\n"
                "  is-system-running) echo running ;;\n"
                "  show) if [ -e \"${XDG_CONFIG_HOME:-$HOME/.config}/systemd/user/brevane.service\" ]; then\n"
                "          printf 'LoadState=loaded\\nUnitFileState=enabled\\nNeedDaemonReload=no\\n'\n"
                "        else printf 'LoadState=not-found\\nUnitFileState=\\nNeedDaemonReload=no\\n'; fi ;;\n"
                "esac\nexit 0\n";
        } else {
            // Every verb exits with 1 and writes the error to standard error; `is-system-running`
            // also prints its state on standard output first.
            body += "case \"$2\" in is-system-running) echo offline ;; esac\n"
                    "echo 'Failed to connect to bus: No medium found' >&2\nexit 1\n";
        }
        script.write(body);
        // Closed before it is run: this flushes the text, and Linux can refuse to execute a file
        // that is still open for writing.
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
    }

    [[nodiscard]] const QString &path() const { return m_path; }
    // One string per call, oldest first. With no call made there is no log file, and the list is
    // empty.
    [[nodiscard]] QStringList calls() const
    {
        QFile file(m_dir.filePath(u"calls"_s));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    // Holds both the script and its log and deletes them on destruction, so calls() has to be read
    // while this object lives.
    QTemporaryDir m_dir;
    QString m_path;
};

// The space in the folder name makes the unit and the autostart entry cope with a path that needs
// quoting.
const QString kExecutable = u"/opt/Brevane 2/brevane"_s;

TEST(LoginServicesTest, WithAUserManagerTheUnitIsWrittenEnabledAndReportedCurrent)
{
    const TempHome home;
    const StubSystemctl systemctl(true);
    const std::unique_ptr<LoginServices> services = makeSystemLoginServices(kExecutable, systemctl.path());
    EXPECT_EQ(services->unitStatus(), LoginServiceStatus::notRegistered);
    EXPECT_EQ(services->hasJob(), JobCheck::absent);

    // An empty optional means success; the test without a manager expects a value here.
    EXPECT_EQ(services->registerUnit(), std::nullopt);
    EXPECT_EQ(userUnitPath(), home.path() + u"/.config/systemd/user/brevane.service"_s);
    QFile unit(userUnitPath());
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    EXPECT_EQ(unit.readAll(), services->unitDefinition());
    // Others may neither read nor write the unit, and the group may not write it. Group read
    // access is left unchecked.
    EXPECT_EQ(unit.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::WriteGroup), 0);
    EXPECT_EQ(services->unitStatus(), LoginServiceStatus::enabled);
    EXPECT_EQ(services->hasJob(), JobCheck::present);

    services->unregisterUnit();
    EXPECT_FALSE(QFileInfo::exists(userUnitPath()));
    const QStringList calls = systemctl.calls();
    const QString show = u"--user show -p LoadState,UnitFileState,NeedDaemonReload brevane.service"_s;
    // The whole list is compared, so one extra, missing or reordered call fails the test. The
    // first two `show` calls come from unitStatus() and hasJob(), the next three from
    // registerUnit(), then the two queries again, and the last two from unregisterUnit(): disable,
    // then reload.
    EXPECT_EQ(calls,
        (QStringList {show, show, u"--user is-system-running"_s, u"--user daemon-reload"_s,
            u"--user enable brevane.service"_s, show, show, u"--user disable brevane.service"_s,
            u"--user daemon-reload"_s}));
}

TEST(LoginServicesTest, WithoutAUserManagerOnlyTheAutostartEntryCanBeInstalled)
{
    const TempHome home;
    const StubSystemctl systemctl(false);
    const std::unique_ptr<LoginServices> services = makeSystemLoginServices(kExecutable, systemctl.path());
    // notFound says that no manager can be asked, as opposed to notRegistered, where a manager
    // answers but does not know the unit. hasJob() likewise gives unchecked instead of absent.
    EXPECT_EQ(services->unitStatus(), LoginServiceStatus::notFound);
    EXPECT_EQ(services->hasJob(), JobCheck::unchecked);
    EXPECT_NE(services->registerUnit(), std::nullopt);
    // A failed registration must leave no unit file behind.
    EXPECT_FALSE(QFileInfo::exists(userUnitPath()));

    EXPECT_EQ(services->loginItemStatus(), LoginServiceStatus::notRegistered);
    EXPECT_EQ(services->registerLoginItem(), std::nullopt);
    EXPECT_EQ(autostartEntryPath(), home.path() + u"/.config/autostart/brevane.desktop"_s);
    EXPECT_EQ(services->loginItemStatus(), LoginServiceStatus::enabled);
    // The validator is optional: where it is not installed, this check is skipped and the test
    // goes on.
    if (const QString validate = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
        !validate.isEmpty()) {
        QProcess check;
        // Merged so that a failure message shows what the validator wrote to either channel.
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(validate, {autostartEntryPath()});
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
    }
    // An entry for another executable is not ours to count as on.
    const std::unique_ptr<LoginServices> other =
        makeSystemLoginServices(u"/usr/bin/brevane"_s, systemctl.path());
    // The entry written by `services` is still on disk here, so the answer comes from comparing
    // its contents with the other executable. The entry must not be removed before this check.
    EXPECT_EQ(other->loginItemStatus(), LoginServiceStatus::notRegistered);
    services->unregisterLoginItem();
    EXPECT_FALSE(QFileInfo::exists(autostartEntryPath()));

    // No systemctl at all counts the same as no user manager.
    const std::unique_ptr<LoginServices> missing =
        makeSystemLoginServices(kExecutable, home.path() + u"/no-such-systemctl"_s);
    EXPECT_EQ(missing->unitStatus(), LoginServiceStatus::notFound);
    EXPECT_EQ(missing->hasJob(), JobCheck::unchecked);
}

// Starting at login runs the command that outlives an upgrade, not the program the package replaces.
TEST(LoginServicesTest, LoginRunsTheCommandThatLeadsToTheProgram)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Creates the parent folders and a small executable script at the relative path, and returns
    // its absolute path to pass to loginCommand().
    const auto program = [&](const QString &relative) {
        const QString path = root.filePath(relative);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        EXPECT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
        return path;
    };
    // Installed: /usr/bin/brevane links to the launcher beside the program.
    const QString installed = program(u"usr/libexec/brevane/brevane-app"_s);
    program(u"usr/libexec/brevane/brevane"_s);
    ASSERT_TRUE(QDir().mkpath(root.filePath(u"usr/bin"_s)));
    // The link target is relative to the link's own folder: from `usr/bin`,
    // `../libexec/brevane/brevane` leads to `usr/libexec/brevane/brevane`, the launcher made
    // above.
    ASSERT_TRUE(QFile::link(u"../libexec/brevane/brevane"_s, root.filePath(u"usr/bin/brevane"_s)));
    // The result is the path of the link itself, not the launcher it resolves to.
    EXPECT_EQ(loginCommand(installed), root.filePath(u"usr/bin/brevane"_s));
    // A bin/brevane that is some other program is not taken for ours.
    const QString other = program(u"opt/libexec/brevane/brevane-app"_s);
    program(u"opt/libexec/brevane/brevane"_s);
    program(u"opt/bin/brevane"_s);
    // Here `opt/bin/brevane` is a regular file and does not lead to the launcher, so the choice
    // falls back to the launcher beside the program.
    EXPECT_EQ(loginCommand(other), root.filePath(u"opt/libexec/brevane/brevane"_s));
    // A build tree: the tree's own launcher.
    const QString built = program(u"build/brevane-app"_s);
    program(u"build/brevane"_s);
    EXPECT_EQ(loginCommand(built), root.filePath(u"build/brevane"_s));
    // No launcher beside it: the program itself.
    const QString alone = program(u"alone/brevane-app"_s);
    EXPECT_EQ(loginCommand(alone), alone);
}

} // namespace
} // namespace brevane
