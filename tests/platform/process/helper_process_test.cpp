/*
 * Checks that HelperProcess builds tool processes that take nothing from the caller's environment
 * except HOME and an acceptable LANG. The fixture first fills this process's environment with
 * values that must not get through; the tests then look at the QProcess made, or run it and read
 * what the tool saw. For lookup, PlantedTool puts a script where a PATH or working-folder search
 * would find it, and its mark file tells afterwards whether it ran.
 */
#include "platform/process/helper_process.h"
#include "tests/fakes/scoped_environment.h"
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <ostream>

#include <gtest/gtest.h>

// Readable failures: texts as texts, not as arrays of UTF-16 units.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace brevane {
namespace {

class HelperProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // What the application may have been started with must not reach a tool.
        env.set("LD_PRELOAD", "x");
        env.set("FOO", "bar");
        env.set("PATH", "/opt/evil/bin:/usr/bin:/bin");
    }

    TempHome home;
    ScopedEnvironment env;
};

TEST_F(HelperProcessTest, EnvironmentIsExactlyPathHomeAndLang)
{
    struct Row
    {
        const char *name;
        // No value means LANG is unset, which is a different case from an empty string.
        std::optional<QByteArray> lang;
        QString expected;
    };
    const Row rows[] = {
        {"acceptable setting", "de_DE.UTF-8", "de_DE.UTF-8"},
        {"with a modifier", "sr_RS@latin", "sr_RS@latin"},
        {"unset", std::nullopt, "en_US.UTF-8"},
        {"empty", "", "en_US.UTF-8"},
        {"with a semicolon", "de_DE;rm -rf", "en_US.UTF-8"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.lang)
            env.set("LANG", *row.lang);
        else
            env.unset("LANG");
        const std::unique_ptr<QProcess> process = HelperProcess::make("/usr/bin/env", {"-0"});
        const QProcessEnvironment environment = process->processEnvironment();
        // The whole key list is compared, so one extra inherited variable fails the test just as a
        // missing one does.
        EXPECT_EQ(environment.keys(), (QStringList {"HOME", "LANG", "PATH"}));
        EXPECT_EQ(environment.value("PATH"), "/usr/bin:/bin");
        EXPECT_EQ(environment.value("HOME"), home.path());
        EXPECT_EQ(environment.value("LANG"), row.expected);
    }
}

TEST_F(HelperProcessTest, ToolSeesOnlyThatEnvironment)
{
    env.set("LANG", "C.UTF-8");
    const std::unique_ptr<QProcess> process = HelperProcess::make("/usr/bin/env", {"-0"});
    process->start();
    ASSERT_TRUE(process->waitForFinished(10000));
    ASSERT_EQ(process->exitCode(), 0);
    // env -0 ends each entry with a NUL, so the split leaves an empty last piece, which is
    // removed. Sorting then makes the comparison independent of the order in which the tool got
    // the variables.
    QList<QByteArray> entries = process->readAllStandardOutput().split('\0');
    entries.removeAll(QByteArray());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(
        entries, (QList<QByteArray> {"HOME=" + home.path().toUtf8(), "LANG=C.UTF-8", "PATH=/usr/bin:/bin"}));
}

TEST_F(HelperProcessTest, EachCallGivesANewProcessNotStarted)
{
    // The blank and the empty string show that arguments are passed on as a list, with no
    // splitting or dropping.
    const std::unique_ptr<QProcess> first = HelperProcess::make("/usr/bin/true", {"a", "b c", ""});
    const std::unique_ptr<QProcess> second = HelperProcess::make("/usr/bin/true", {"a", "b c", ""});
    ASSERT_NE(first.get(), second.get());
    for (QProcess *process : {first.get(), second.get()}) {
        EXPECT_EQ(process->state(), QProcess::NotRunning);
        EXPECT_EQ(process->processId(), 0);
        EXPECT_EQ(process->program(), "/usr/bin/true");
        EXPECT_EQ(process->arguments(), (QStringList {"a", "b c", ""}));
    }
    // Changing and running one process must leave the other untouched, which would fail if they
    // shared state.
    first->setArguments({"changed"});
    first->start();
    ASSERT_TRUE(first->waitForFinished(10000));
    EXPECT_EQ(second->state(), QProcess::NotRunning);
    EXPECT_EQ(second->arguments(), (QStringList {"a", "b c", ""}));
}

TEST_F(HelperProcessTest, LangIsReadAtEachCall)
{
    env.set("LANG", "fr_FR.UTF-8");
    const std::unique_ptr<QProcess> before = HelperProcess::make("/usr/bin/true", {});
    env.set("LANG", "it_IT.UTF-8");
    const std::unique_ptr<QProcess> after = HelperProcess::make("/usr/bin/true", {});
    // Both are read after the second change: each process keeps the LANG from its own make() call.
    EXPECT_EQ(before->processEnvironment().value("LANG"), "fr_FR.UTF-8");
    EXPECT_EQ(after->processEnvironment().value("LANG"), "it_IT.UTF-8");
}

// A program someone planted where an inherited PATH or the working folder would find it: it leaves a
// mark when it runs.
class PlantedTool
{
public:
    explicit PlantedTool(const QString &relativePath)
    {
        m_path = m_dir.filePath(relativePath);
        QDir().mkpath(QFileInfo(m_path).path());
        QFile script(m_path);
        if (script.open(QIODevice::WriteOnly))
            script.write("#!/bin/sh\ntouch '" + mark().toUtf8() + "'\n");
        // Without the execute bit the script could not start even if it were found, and the
        // missing mark would prove nothing.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    [[nodiscard]] QString folder() const { return m_dir.path(); }
    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] bool ran() const { return QFileInfo::exists(mark()); }

private:
    [[nodiscard]] QString mark() const { return m_dir.filePath(QStringLiteral("ran")); }

    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(HelperProcessTest, ToolsAreFoundInTheSystemFoldersOnly)
{
    const PlantedTool planted(QStringLiteral("env"));
    env.set("PATH", planted.folder().toUtf8() + ":/usr/bin:/bin");
    EXPECT_EQ(HelperProcess::locate("env"), "/usr/bin/env") << "not the one first in PATH";
    const PlantedTool onlyPlanted(QStringLiteral("brevane-planted-tool"));
    env.set("PATH", onlyPlanted.folder().toUtf8());
    // The first name exists only in PATH, the empty one names nothing, and the last two contain a
    // slash: even the existing /usr/bin/env is turned down, since locate() takes bare names.
    for (const char *name : {"brevane-planted-tool", "", "bin/env", "/usr/bin/env"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(HelperProcess::locate(name), QString());
    }
}

TEST_F(HelperProcessTest, ANameThatIsNotAnAbsolutePathNeverStarts)
{
    const PlantedTool inPath(QStringLiteral("xdg-mime"));
    const PlantedTool inWorkingFolder(QStringLiteral("bin/systemctl"));
    env.set("PATH", inPath.folder().toUtf8() + ":/usr/bin:/bin");
    const QString workingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(inWorkingFolder.folder()));
    for (const char *name : {"xdg-mime", "bin/systemctl", "./bin/systemctl", ""}) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QProcess> process = HelperProcess::make(name, {});
        process->start();
        EXPECT_FALSE(process->waitForFinished(10000));
        EXPECT_EQ(process->error(), QProcess::FailedToStart);
    }
    // Back before the temporary folder is deleted, since the working folder is shared by the whole
    // process and later tests.
    QDir::setCurrent(workingFolder);
    // The start error is only what QProcess reports; the missing marks show that neither script
    // ran under one of the four names.
    EXPECT_FALSE(inPath.ran());
    EXPECT_FALSE(inWorkingFolder.ran());
}

} // namespace
} // namespace brevane
