#include "core/shell/crash_report.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const CrashReport::Identity kAlice {u"/home/al"_s, u"al"_s, u"al-laptop"_s};

TEST(CrashReportTest, ScrubbingTakesHomeUserAndHostButOnlyWholeNames)
{
    struct Row
    {
        QString text;
        QString scrubbed;
    };
    const Row rows[] = {
        {u"/home/al/.local/bin/brevane(main+0x1c)[0x55d0]"_s, u"~/.local/bin/brevane(main+0x1c)[0x55d0]"_s},
        {u"/home/al"_s, u"~"_s},
        {u"/home/alice/bin/brevane"_s, u"/home/alice/bin/brevane"_s},
        {u"/tmp/al/brevane"_s, u"/tmp/<user>/brevane"_s},
        {u"/usr/lib/libc.so.6(malloc+0x12)"_s, u"/usr/lib/libc.so.6(malloc+0x12)"_s},
        {u"built on al-laptop by al"_s, u"built on <host> by <user>"_s},
        {u"al-laptop-2 al.local al_1"_s, u"<host>-2 <user>.local <user>_1"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        EXPECT_EQ(CrashReport::scrub(row.text, kAlice), row.scrubbed);
    }
    EXPECT_EQ(CrashReport::scrub(u"/usr/bin/x"_s, {u"/"_s, {}, {}}), u"/usr/bin/x"_s)
        << "a home of / is no reason to rewrite every path";
}

TEST(CrashReportTest, OnlyTheHandlersOwnLinesBecomeTheEvent)
{
    const std::optional<QJsonObject> event = CrashReport::toEvent(
        "signal 11\nbuild 1.2 (Dec 16 2026 18:00:00)\nframes\n/home/al/bin/brevane(+0x10)[0x1]\n"
        "/lib/libc.so.6(+0x20)[0x2]\n",
        kAlice);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(QJsonDocument(*event).toJson(QJsonDocument::Compact),
        R"json({"build":"1.2 (Dec 16 2026 18:00:00)","frames":["~/bin/brevane(+0x10)[0x1]",)json"
        R"json("/lib/libc.so.6(+0x20)[0x2]"],"signal":11})json");

    for (const QByteArray &notAReport : {QByteArray(), QByteArray("signal 11\nbuild 1\n"),
             QByteArray("signal 11\nbuild 1\nframes\n"), QByteArray("signal x\nbuild 1\nframes\na\n"),
             QByteArray("user al\nsignal 11\nbuild 1\nframes\na\n")}) {
        SCOPED_TRACE(notAReport.toStdString());
        EXPECT_FALSE(CrashReport::toEvent(notAReport, kAlice).has_value());
    }
}

} // namespace
} // namespace brevane
