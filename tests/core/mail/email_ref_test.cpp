/*
 * Checks that two message references are equal only when account and UID both match, and that
 * equal references hash alike under the same seed, which a QSet relies on to find and merge them.
 */
#include "core/mail/email_ref.h"

#include <QSet>

#include <gtest/gtest.h>

namespace brevane {
namespace {

TEST(EmailRef, EqualityAndHashCoverBothFields)
{
    const EmailRef ref {.accountID = QStringLiteral("work"), .uid = 4711};
    EXPECT_EQ(ref, (EmailRef {.accountID = QStringLiteral("work"), .uid = 4711}));
    EXPECT_EQ(qHash(ref, 7), qHash(EmailRef {.accountID = QStringLiteral("work"), .uid = 4711}, 7));
    EXPECT_NE(ref, (EmailRef {.accountID = QStringLiteral("work"), .uid = 4712}));
    EXPECT_NE(ref, (EmailRef {.accountID = QStringLiteral("home"), .uid = 4711}));

    // A set keeps one entry per message, however often a card hands it back.
    const QSet<EmailRef> refs {ref, EmailRef {.accountID = QStringLiteral("work"), .uid = 4711},
        EmailRef {.accountID = QStringLiteral("work"), .uid = 4712},
        EmailRef {.accountID = QStringLiteral("home"), .uid = 4711}};
    // Four entries go in, but the second equals ref, so three remain: work/4711, work/4712 and
    // home/4711.
    EXPECT_EQ(refs.size(), 3);
    EXPECT_TRUE(refs.contains(EmailRef {.accountID = QStringLiteral("home"), .uid = 4711}));
}

} // namespace
} // namespace brevane
