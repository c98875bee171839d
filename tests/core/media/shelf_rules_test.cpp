/*
 * Pins three pure rules with literal inputs: an errno value picks the sentence shown for a failed
 * copy, a taken file name counts up until a free one is found, and a row limit is divided between
 * running and other copies with the rest counted. No file is touched, and the tests share no
 * state.
 */
#include "core/media/shelf_rules.h"

#include <QSet>

#include <cerrno>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using namespace ShelfRules;

TEST(ShelfRulesTest, FailureReasonsByErrnoSymbol)
{
    const QString space = copyFailureReason(ENOSPC);
    const QString gone = copyFailureReason(ENOENT);
    const QString denied = copyFailureReason(EACCES);
    const QString generic = copyFailureReason(0);
    EXPECT_TRUE(space.startsWith(u"Your computer is out of disk space."_s));
    EXPECT_TRUE(gone.startsWith(u"The file moved or was deleted"_s));
    EXPECT_TRUE(denied.startsWith(u"Linux didn't let Brevane read it."_s));
    EXPECT_TRUE(generic.startsWith(u"Something went wrong while copying it."_s));
    EXPECT_EQ(copyFailureReason(EDQUOT), space);
    EXPECT_EQ(copyFailureReason(EPERM), denied);
    // Linux's EAGAIN is 11, the number another system gives a failed download.
    EXPECT_EQ(copyFailureReason(EAGAIN), generic);
    EXPECT_EQ(copyFailureReason(EISDIR), generic);
}

TEST(ShelfRulesTest, UniqueNamesCountUpFromTwo)
{
    struct Row
    {
        QString name;
        QSet<QString> taken;
        QString expected;
    };
    // The number goes before the last extension, so archive.tar.gz becomes archive.tar 2.gz. A
    // leading or a trailing dot starts no extension, so .bashrc and odd. get the number at their
    // end.
    const Row rows[] = {
        {u"report.pdf"_s, {}, u"report.pdf"_s},
        {u"report.pdf"_s, {u"report.pdf"_s}, u"report 2.pdf"_s},
        {u"report.pdf"_s, {u"report.pdf"_s, u"report 2.pdf"_s}, u"report 3.pdf"_s},
        {u"notes"_s, {u"notes"_s}, u"notes 2"_s},
        {u"archive.tar.gz"_s, {u"archive.tar.gz"_s}, u"archive.tar 2.gz"_s},
        {u".bashrc"_s, {u".bashrc"_s}, u".bashrc 2"_s},
        {u"odd."_s, {u"odd."_s}, u"odd. 2"_s},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_EQ(
            uniqueName(row.name, [&](const QString &n) { return row.taken.contains(n); }), row.expected);
    }
}

TEST(ShelfRulesTest, SplitShowsRunningCopiesFirst)
{
    // Running copies take the limit first: with 2 running, 5 others and a limit of 4, both running
    // ones and 2 others show and 3 are left over. A limit of 0 still shows one, and a negative
    // count is taken as 0.
    EXPECT_EQ(split(2, 5, 4), (Split {2, 2, 3}));
    EXPECT_EQ(split(6, 1, 4), (Split {4, 0, 3}));
    EXPECT_EQ(split(0, 2, 0), (Split {0, 1, 1}));
    EXPECT_EQ(split(0, 0, 4), (Split {0, 0, 0}));
    EXPECT_EQ(split(-3, 5, 4), (Split {0, 4, 1}));
}

} // namespace
} // namespace brevane
