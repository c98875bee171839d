#include "app/cards/settings_model.h"
#include "app/shell/crash_reporting.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "tests/fakes/fake_crash_reporter.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/temp_home.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QString kActive = u"Brevane: crash reporting active (opt-in, crashes only, no breadcrumbs, no PII)"_s;
const QString kInactive =
    u"Brevane: no https:// crash-report endpoint configured; crash reporting inactive"_s;
const QString kClosed = u"Brevane: crash reporting turned off; reporter closed"_s;

struct OptInRig
{
    explicit OptInRig(const QString &endpoint)
        : reporting(settings, reporter, endpoint)
    { }
    static void turn() { QCoreApplication::processEvents(); }

    TempHome home;
    QTemporaryDir dir;
    UserDefaults defaults {dir.filePath(u"defaults.json"_s)};
    NotificationCenter notifications;
    SettingsModel settings {defaults, notifications};
    FakeCrashReporter reporter;
    CrashReporting reporting;
};

TEST(CrashReportingTest, TheReporterRunsExactlyWhileOptedInWithAnHttpsEndpoint)
{
    OptInRig rig(u"https://crashes.example/api"_s);
    LogCapture log;
    rig.reporting.observeCrashReportOptIn();
    OptInRig::turn();
    EXPECT_EQ(rig.reporter.starts, 0);
    EXPECT_TRUE(log.lines().isEmpty()) << "off at launch: nothing started, nothing logged";

    rig.settings.setSendCrashReports(true);
    rig.settings.setSendCrashReports(true);
    OptInRig::turn();
    EXPECT_EQ(rig.reporter.starts, 1);
    EXPECT_EQ(rig.reporter.options.endpoint, u"https://crashes.example/api"_s);
    EXPECT_EQ(rig.reporter.options.folder, rig.home.path() + u"/.local/share/Brevane/crashes"_s);
    EXPECT_EQ(log.count(kActive), 1);

    rig.settings.setSendCrashReports(false);
    OptInRig::turn();
    EXPECT_EQ(rig.reporter.closes, 1);
    EXPECT_FALSE(rig.reporter.isRunning());
    EXPECT_EQ(log.count(kClosed), 1);
    rig.settings.setSendCrashReports(true);
    OptInRig::turn();
    EXPECT_EQ(rig.reporter.starts, 2);
}

TEST(CrashReportingTest, AnOptInFromEarlierStartsItAtLaunchUnlessTheEndpointIsNotHttps)
{
    for (const QString &endpoint :
        {u"https://crashes.example/api"_s, u"http://crashes.example/api"_s, QString()}) {
        SCOPED_TRACE(endpoint.toStdString());
        OptInRig rig(endpoint);
        rig.settings.setSendCrashReports(true);
        LogCapture log;
        rig.reporting.observeCrashReportOptIn();
        EXPECT_EQ(rig.reporter.starts, 0) << "not before the next turn of the main queue";
        OptInRig::turn();
        const bool secure = endpoint.startsWith(u"https://"_s);
        EXPECT_EQ(rig.reporter.starts, secure ? 1 : 0);
        EXPECT_EQ(log.count(secure ? kActive : kInactive), 1);
    }
}

} // namespace
} // namespace brevane
