/*
 * Checks the window helpers where a window cannot be hidden from screen capture: the sharing state
 * reads -1, the status line says so, and a log message arrives unchanged.
 */
#include "platform/screens/window_utilities.h"
#include "tests/fakes/log_capture.h"

#include <QWindow>

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(WindowUtilities, SharingStateCannotBeReadHere)
{
    // One window is shown and one is not, so -1 cannot depend on show() having run.
    QWindow shown;
    shown.show();
    QWindow neverShown;
    EXPECT_EQ(WindowUtilities::sharingState(shown), -1);
    EXPECT_EQ(WindowUtilities::sharingState(neverShown), -1);
}

TEST(WindowUtilities, TheCaptureLineNeverClaimsWhatThisDesktopCannotDo)
{
    for (const bool hidden : {true, false})
        EXPECT_EQ(WindowUtilities::hideFromCaptureLine(hidden),
            QStringLiteral(
                "hide from capture unavailable: this desktop can't hide windows from screen capture"))
            << hidden;
}

TEST(WindowUtilities, PrivacyLogWritesTheMessageAsIs)
{
    LogCapture log;
    WindowUtilities::privacyLog(QStringLiteral("hide from capture on"));
    EXPECT_TRUE(log.contains(QStringLiteral("hide from capture on")));
}

} // namespace
} // namespace brevane
