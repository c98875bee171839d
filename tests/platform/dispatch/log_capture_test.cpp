#include "tests/fakes/log_capture.h"

#include <QDebug>

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace brevane {
namespace {

// Worker threads of the objects under test keep logging while a test's capture
// ends: a line in flight must never touch a capture that is gone, and a capture
// must hold every line written while it was alive.
TEST(LogCapture, LinesFromAnotherThreadNeverReachACaptureThatHasEnded)
{
    // Lines written between captures would otherwise fill the test's output.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    std::atomic<bool> done = false;
    std::thread writer([&] {
        while (!done)
            qInfo("from the worker");
    });
    for (int i = 0; i < 2000; ++i) {
        auto capture = std::make_unique<LogCapture>();
        qInfo("from the test");
        EXPECT_TRUE(capture->contains(QStringLiteral("from the test")));
    }
    done = true;
    writer.join();
    qInstallMessageHandler(previous);
}

} // namespace
} // namespace brevane
