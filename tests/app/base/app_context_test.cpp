#include "app/base/app_context.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/recording_alerts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// Lent defaults outlive the context that lends them its alerts: a save failure
// reaches the context's alerts while the context lasts, and nothing after.
TEST(AppContextTest, TheDefaultsSaveFailureReachesTheContextsAlertsOnlyWhileItLasts)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"defaults.json"_s);
    const QString elsewhere = dir.filePath(u"elsewhere.json"_s);
    // A link at the file is never written through: every save fails while it is there.
    const auto breakSaving = [&] {
        QFile::remove(path);
        ASSERT_TRUE(QFile::link(elsewhere, path));
    };
    const auto mendSaving = [&] { ASSERT_TRUE(QFile::remove(path)); };
    ManualScheduler scheduler;
    NotificationCenter notifications;
    UserDefaults defaults(path);
    RecordingAlerts *seen = nullptr;
    {
        AppContext context(scheduler, defaults, notifications);
        auto alerts = std::make_shared<RecordingAlerts>();
        seen = alerts.get();
        context.setAlerts(std::move(alerts));

        breakSaving();
        EXPECT_FALSE(defaults.setValue(u"showTimer"_s, true));
        drainMainQueue();
        ASSERT_EQ(seen->alerts().size(), 1);
        EXPECT_EQ(seen->alerts().first().message, u"Brevane couldn't save your settings"_s);

        // A new failing stretch whose alert is still queued when the context goes.
        mendSaving();
        EXPECT_TRUE(defaults.setValue(u"showTimer"_s, false));
        breakSaving();
        EXPECT_FALSE(defaults.setValue(u"showTimer"_s, true));
    }
    // Under AddressSanitizer a queued alert that reached the context's gone
    // alerts would fail here.
    drainMainQueue();
    mendSaving();
    EXPECT_TRUE(defaults.setValue(u"showTimer"_s, false));
    breakSaving();
    EXPECT_FALSE(defaults.setValue(u"showTimer"_s, true));
    drainMainQueue();
}

} // namespace
} // namespace brevane
