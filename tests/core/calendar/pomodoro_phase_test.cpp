#include "core/calendar/pomodoro_phase.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(PomodoroPhaseTest, StoredFormsLabelsAndBreaks)
{
    struct Row
    {
        PomodoroPhase phase;
        const char *raw;
        const char *label;
        bool isBreak;
    };
    const Row rows[] = {
        {PomodoroPhase::work, "work", "Work", false},
        {PomodoroPhase::shortBreak, "shortBreak", "Short break", true},
        {PomodoroPhase::longBreak, "longBreak", "Long break", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(rawValue(row.phase), QLatin1String(row.raw));
        EXPECT_EQ(pomodoroPhaseFromRawValue(QString::fromLatin1(row.raw)), row.phase);
        EXPECT_EQ(label(row.phase), QLatin1String(row.label));
        EXPECT_EQ(isBreak(row.phase), row.isBreak);
    }
    for (const char *raw : {"Work", "short break", "longbreak", ""}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(pomodoroPhaseFromRawValue(QString::fromLatin1(raw)), std::nullopt);
    }
}

} // namespace
} // namespace brevane
