/*
 * Renders a systemd unit and an autostart entry for an executable path full of special characters,
 * writes each to a temporary folder and lets the system's own checker judge it, so the escaping is
 * tested against real parsers. OddExecutable creates the executable and owns the folder, runTool
 * starts the checker, and Validated brings back the outcome. A check whose tool is not installed
 * is skipped. The last test needs no tool: it pins how the shown state is parsed and how a unit is
 * fingerprinted.
 */
#include "core/shell/login_unit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane::LoginUnit {
namespace {

using namespace Qt::StringLiterals;

struct Validated
{
    // False when the tool did not start or ran out of time. The other two fields say nothing about
    // the checked file then, so the tests assert this one first.
    bool ran = false;
    int exitCode = -1;
    QString output;
};

Validated runTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, arguments);
    Validated result;
    result.ran = process.waitForFinished(30000);
    result.exitCode = process.exitCode();
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

// An executable whose path holds characters the two formats treat specially.
class OddExecutable
{
public:
    explicit OddExecutable(const QString &name)
    {
        const QString folder = m_dir.filePath(name);
        QDir().mkpath(folder);
        m_path = folder + u"/brevane"_s;
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("#!/bin/sh\nexit 0\n");
            file.close();
            // A newly created file has no execute bit, and the unit check below looks for "not
            // executable" in the output.
            file.setPermissions(file.permissions() | QFile::ExeOwner);
        }
    }
    [[nodiscard]] const QString &path() const { return m_path; }
    [[nodiscard]] QString write(const QString &name, const QByteArray &bytes) const
    {
        const QString target = m_dir.filePath(name);
        QFile file(target);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return target;
    }

private:
    // Removes the folder when the object dies, so an OddExecutable has to outlive each tool run
    // that reads from it.
    QTemporaryDir m_dir;
    QString m_path;
};

TEST(LoginUnitTest, TheUnitPassesSystemdsOwnCheckAndNamesTheExecutableLiterally)
{
    const QString analyze = QStandardPaths::findExecutable(u"systemd-analyze"_s);
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed";
    const OddExecutable odd(u"my $HOME %h `tick` and spaces"_s);
    // A refused path becomes an empty unit, which fails the next expectation instead of
    // dereferencing an empty optional.
    const QByteArray unit = renderUnit(odd.path()).value_or(QByteArray());
    EXPECT_TRUE(unit.contains("Restart=on-failure\n"));
    const QString file = odd.write(u"brevane.service"_s, unit);
    const Validated verified = runTool(analyze, {u"verify"_s, file});
    ASSERT_TRUE(verified.ran);
    // A wrongly escaped path would be another file, which the check reports as missing.
    EXPECT_FALSE(verified.output.contains(u"brevane.service:"_s)) << verified.output.toStdString();
    EXPECT_FALSE(verified.output.contains(u"not executable"_s)) << verified.output.toStdString();
    EXPECT_FALSE(verified.output.contains(u"No such file"_s)) << verified.output.toStdString();

    // Names systemd refuses get no unit (the autostart entry stands in), and a relative path none.
    for (const QString &refused : {u"/opt/a\"b/brevane"_s, u"/opt/it's/brevane"_s,
             u"/opt/back\\slash/brevane"_s, u"/opt/line\nbreak/brevane"_s, u"brevane"_s})
        EXPECT_EQ(renderUnit(refused), std::nullopt) << refused.toStdString();
}

TEST(LoginUnitTest, TheAutostartEntryIsValidAndQuotesTheExecutable)
{
    const QString validate = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    if (validate.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    const OddExecutable odd(u"my $HOME %h \"quoted\" `tick` back\\slash"_s);
    const QByteArray entry = renderAutostartEntry(odd.path());
    const QString file = odd.write(u"brevane.desktop"_s, entry);
    const Validated validated = runTool(validate, {file});
    ASSERT_TRUE(validated.ran);
    EXPECT_EQ(validated.exitCode, 0) << validated.output.toStdString();
    EXPECT_TRUE(validated.output.trimmed().isEmpty()) << validated.output.toStdString();
    EXPECT_TRUE(entry.contains(R"(Exec="/)"));
    EXPECT_TRUE(entry.contains(R"(my \\$HOME %%h \\"quoted\\" \\`tick\\` back\\\\slash/brevane")"))
        << entry.toStdString();
}

TEST(LoginUnitTest, ShownStateAndFingerprint)
{
    struct Case
    {
        const char *output;
        ShownState state;
        // True only for a loaded, enabled unit with no reload pending. The second and third cases
        // each spoil one of these; the second also puts the lines in another order, which must not
        // matter.
        bool current;
    };
    const Case cases[] = {
        {"LoadState=loaded\nUnitFileState=enabled\nNeedDaemonReload=no\n", {u"loaded"_s, u"enabled"_s, false},
            true},
        {"NeedDaemonReload=yes\nLoadState=loaded\nUnitFileState=enabled\n", {u"loaded"_s, u"enabled"_s, true},
            false},
        {"LoadState=loaded\nUnitFileState=disabled\nNeedDaemonReload=no\n",
            {u"loaded"_s, u"disabled"_s, false}, false},
        {"LoadState=not-found\nUnitFileState=\nNeedDaemonReload=no\n", {u"not-found"_s, {}, false}, false},
        {"", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        const ShownState state = parseShown(c.output);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(state.hasCurrentJob(), c.current);
    }
    // Pins the exact text, 64 lowercase hex digits, so a change of hash or letter case fails here.
    EXPECT_EQ(fingerprint("abc"), u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);
    EXPECT_NE(fingerprint(*renderUnit(u"/usr/bin/brevane"_s)), fingerprint(*renderUnit(u"/opt/brevane"_s)));
}

} // namespace
} // namespace brevane::LoginUnit
