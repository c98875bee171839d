/*
 * Checks which texts count as urgent, using pairs that differ in one detail so that each row pins
 * down one rule.
 */
#include "core/cards/urgency_detector.h"

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

TEST(UrgencyDetector, IsUrgent)
{
    struct Row
    {
        QString text;
        bool urgent;
    };
    // Phrases match in any case but only as whole words and letter for letter: "time-sensitive"
    // and a curly apostrophe both miss. The number 911 counts when it is the whole text apart from
    // outer whitespace, or follows "call", "calling" or "dial"; "room 911 is ready" has neither.
    const Row rows[] = {
        {u"URGENT!"_s, true},
        {u"this is urgent"_s, true},
        {u"urgently"_s, false},
        {u"insurgent"_s, false},
        {u"urgenté"_s, false}, // a letter of any script continues the word
        {u"срочноurgent"_s, false},
        {u"Please CALL ME back"_s, true},
        {u"recall meeting"_s, false},
        {u"It's Important"_s, true},
        {u"it’s important"_s, false},
        {u"time sensitive"_s, true},
        {u"time-sensitive"_s, false},
        {u"are you there?"_s, true},
        {u"asap."_s, true},
        {u" \n911\t\n"_s, true},
        {u"911"_s, true},
        {u"room 911 is ready"_s, false},
        {u"call 911"_s, true},
        {u"now Dial\t 911!"_s, true},
        {u"calling 911"_s, true},
        {u"called 911"_s, false},
        {u"xcall 911"_s, false},
        {u"call 9110"_s, false},
        {u"see you at 7"_s, false},
        {u""_s, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        EXPECT_EQ(UrgencyDetector::isUrgent(r.text), r.urgent);
    }
}

} // namespace
} // namespace brevane
