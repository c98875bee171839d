/*
 * Checks how processes are ranked by their share of CPU time between two samples. One part finds a
 * readable program name from a command line, another parses a line of the kernel's per-process
 * stat text into a ProcessTimes, and the last compares two lists of those to give the busiest
 * entries. The tests use built text and fixed tick counts, so they do not depend on what the
 * machine is running.
 */
#include "core/media/energy_sampling.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using namespace EnergySampling;

// The command goes in unescaped, as in the kernel's format, so a test can place blanks and
// parentheses inside it.
QByteArray statLine(qint64 pid, const QByteArray &command, qint64 utime, qint64 stime, qint64 start)
{
    // Fields 3 to 13, then utime, stime, 16 to 21, starttime, and a tail.
    return QByteArray::number(pid) + " (" + command + ") S 1 1 1 0 -1 4194560 100 0 0 0 "
        + QByteArray::number(utime) + ' ' + QByteArray::number(stime) + " 0 0 20 0 1 0 "
        + QByteArray::number(start) + " 1000 100 18446744073709551615 1 1 0 0 0 0 0 0 0\n";
}

TEST(EnergySamplingTest, TheNameIsTheProgramsWholeFileName)
{
    // A command line as the kernel gives it: each argument ended by a NUL.
    const auto cmdline = [](std::initializer_list<const char *> arguments) {
        QByteArray out;
        for (const char *argument : arguments)
            out += QByteArray(argument) + '\0';
        return out;
    };
    struct Row
    {
        QByteArray cmdline;
        QString expected;
    };
    // The name is the file name of the first argument, so a script run by python3 is shown as
    // python3. A process that rewrites its title is cut at the colon. An empty command line gives
    // the fallback unchanged, with its slash and colon kept.
    const Row rows[] = {
        {cmdline({"/usr/lib/firefox-esr/firefox-esr", "-contentproc"}), u"firefox-esr"_s},
        {cmdline({"/opt/Editor/bin/code-insiders-longname", "--type=renderer"}), u"code-insiders-longname"_s},
        {cmdline({"sshd: ann@pts/0"}), u"sshd"_s},
        {cmdline({"python3", "/home/ann/sync.py"}), u"python3"_s},
        {QByteArray(), u"kworker/0:1"_s},
    };
    for (const Row &row : rows)
        EXPECT_EQ(commandName(row.cmdline, u"kworker/0:1"_s), row.expected) << row.cmdline.toStdString();
}

TEST(EnergySamplingTest, StatLinesParseWithOddCommands)
{
    struct Row
    {
        QByteArray text;
        std::optional<ProcessTimes> expected;
    };
    // The two CPU times are added, 300 + 20 = 320. The name "a) (b" only comes out whole if the
    // parser looks for the last closing parenthesis. A line that is too short, a pid that is not a
    // number, or a broken tick field rejects the whole line.
    const Row rows[] = {
        {statLine(42, "burner", 300, 20, 9000), ProcessTimes {42, u"burner"_s, 320, 9000}},
        {statLine(7, "Web Content", 1, 2, 3), ProcessTimes {7, u"Web Content"_s, 3, 3}},
        {statLine(8, "a) (b", 1, 1, 5), ProcessTimes {8, u"a) (b"_s, 2, 5}},
        {"9 (short) S 1 1", std::nullopt},
        {"", std::nullopt},
        {"x (name) S 1 1 1 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 5", std::nullopt},
        {statLine(10, "bad", 1, 1, 5).replace(" 1 1 0 0 20", " x 1 0 0 20"), std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(parseStat(row.text), row.expected);
    }
}

TEST(EnergySamplingTest, BusiestKeepsProcessesSeenTwiceByShare)
{
    // Pid 3 changes its start time from 30 to 31 in the second list, so it is another process and
    // its 800 extra ticks must not count. Pids 5 and 7 are each in one list only and have nothing
    // to compare with.
    const QList<ProcessTimes> before {
        {1, u"idle"_s, 500, 10},
        {2, u"burner"_s, 100, 20},
        {3, u"reused"_s, 100, 30},
        {4, u"light"_s, 50, 40},
        {5, u"gone"_s, 50, 50},
        {6, u"tie"_s, 10, 60},
    };
    const QList<ProcessTimes> after {
        {1, u"idle"_s, 500, 10},
        {2, u"burner"_s, 200, 20},
        {3, u"reused"_s, 900, 31},
        {4, u"light"_s, 55, 40},
        {6, u"tie"_s, 15, 60},
        {7, u"new"_s, 900, 70},
    };
    // 100 ticks at 100 per second over 1 s is a whole CPU.
    const QList<EnergyEntry> entries = busiest(before, after, 1.0, 100, 5);
    // The idle process used no ticks and is left out as well, so only burner, light and tie
    // remain.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0], (EnergyEntry {u"0-burner"_s, u"burner"_s, 100.0}));
    // The id joins the rank and the name. Light and tie both used 5 ticks, which is 5 percent, and
    // keep the order they were listed in.
    EXPECT_EQ(entries[1].id, u"1-light"_s);
    EXPECT_DOUBLE_EQ(entries[1].impact, 5.0);
    EXPECT_EQ(entries[2].id, u"2-tie"_s);

    EXPECT_EQ(busiest(before, after, 1.0, 100, 1).size(), 1);
    // An interval of zero would mean dividing by zero, so it gives no entries.
    EXPECT_TRUE(busiest(before, after, 0.0, 100, 5).isEmpty());
    EXPECT_TRUE(busiest({}, after, 1.0, 100, 5).isEmpty());
}

} // namespace
} // namespace brevane
