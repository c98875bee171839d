#include "core/prefs/general_texts.h"
#include "core/prefs/version_text.h"

#include <limits>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

TEST(GeneralTextsTest, TheOpeningHelpAndThePeekFollowTheStoredModeAndPause)
{
    const QString rests = u"Opens once the pointer rests on the notch, so passing by leaves it shut."_s;
    const QString dragged = u"A dragged file always opens it."_s;
    struct Case
    {
        QString mode;
        double delay;
        bool peek;
        QString help;
    };
    const Case cases[] = {
        {u"hover"_s, 0.25, false, u"Opens the moment the pointer reaches the notch. "_s + dragged},
        {u"delay"_s, 0.5, true, rests + u' ' + dragged},
        {u"delay"_s, 0.45, false, rests + u" Under half a second there's no now-playing peek. "_s + dragged},
        {u"delay"_s, 3.0, true, rests + u' ' + dragged},
        {u"delay"_s, std::numeric_limits<double>::quiet_NaN(), false,
            rests + u" Under half a second there's no now-playing peek. "_s + dragged},
        {u"click"_s, 0.1, true, u"Opens when you click the notch. Hovering only peeks. "_s + dragged},
        // A stored mode that is none of the three reads as hover.
        {u"swipe"_s, 0.5, false, u"Opens the moment the pointer reaches the notch. "_s + dragged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode.toStdString() + " " + std::to_string(c.delay));
        EXPECT_EQ(GeneralTexts::peekApplies(c.mode, c.delay), c.peek);
        EXPECT_EQ(GeneralTexts::openModeHelp(c.mode, c.delay), c.help);
    }
}

TEST(GeneralTextsTest, ThePauseShowsClampedAndIsReadAsStored)
{
    EXPECT_EQ(GeneralTexts::delayValueText(3.0), u"1.50 s"_s);
    EXPECT_EQ(GeneralTexts::delayValueText(0.0), u"0.10 s"_s);
    EXPECT_EQ(GeneralTexts::delayValueText(std::numeric_limits<double>::infinity()), u"0.25 s"_s);
    EXPECT_EQ(GeneralTexts::delayAccessibleValue(3.0), u"3.00 seconds"_s);
}

TEST(GeneralTextsTest, TheUpdateLineNamesTheVersionAndTheLastCheck)
{
    const QString version = VersionText::versionString({}, {});
    EXPECT_EQ(version, u"dev"_s);
    EXPECT_EQ(
        GeneralTexts::updateStatusLine(version, std::nullopt, {}), u"Brevane dev \u00B7 not checked yet"_s);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    EXPECT_EQ(GeneralTexts::updateStatusLine(
                  VersionText::versionString(u"1.4"_s, u"21"_s), now.addSecs(-7200), now),
        u"Brevane 1.4 (21) \u00B7 last checked 2 hours ago"_s);
    EXPECT_EQ(GeneralTexts::packageManagedStatusLine(u"1.4 (21)"_s),
        u"Brevane 1.4 (21) \u00B7 updates come through your package manager"_s);
}

TEST(GeneralTextsTest, OnlyANotchedDisplayIsLabelledSo)
{
    EXPECT_EQ(GeneralTexts::displayLabel(u"eDP-1"_s, true), u"eDP-1 (notch)"_s);
    EXPECT_EQ(GeneralTexts::displayLabel(u"HDMI-A-1"_s, false), u"HDMI-A-1"_s);
}

} // namespace
} // namespace brevane
