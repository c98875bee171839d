#include "platform/process/helper_process.h"
#include "tests/fakes/scoped_environment.h"
#include "tests/fakes/temp_home.h"

#include <QProcess>
#include <QProcessEnvironment>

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
    QList<QByteArray> entries = process->readAllStandardOutput().split('\0');
    entries.removeAll(QByteArray());
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(
        entries, (QList<QByteArray> {"HOME=" + home.path().toUtf8(), "LANG=C.UTF-8", "PATH=/usr/bin:/bin"}));
}

TEST_F(HelperProcessTest, EachCallGivesANewProcessNotStarted)
{
    const std::unique_ptr<QProcess> first = HelperProcess::make("/usr/bin/true", {"a", "b c", ""});
    const std::unique_ptr<QProcess> second = HelperProcess::make("/usr/bin/true", {"a", "b c", ""});
    ASSERT_NE(first.get(), second.get());
    for (QProcess *process : {first.get(), second.get()}) {
        EXPECT_EQ(process->state(), QProcess::NotRunning);
        EXPECT_EQ(process->processId(), 0);
        EXPECT_EQ(process->program(), "/usr/bin/true");
        EXPECT_EQ(process->arguments(), (QStringList {"a", "b c", ""}));
    }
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
    EXPECT_EQ(before->processEnvironment().value("LANG"), "fr_FR.UTF-8");
    EXPECT_EQ(after->processEnvironment().value("LANG"), "it_IT.UTF-8");
}

} // namespace
} // namespace brevane
