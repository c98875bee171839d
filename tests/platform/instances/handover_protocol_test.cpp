/*
 * Checks the text of the hand-over exchange between a launch and a running copy: the answer lines,
 * the string that carries a launch's URLs' ids, and the line printed when a URL was not shown.
 * Writers and readers are tried on exact text, so a change of wording or spacing on either side
 * fails here.
 */
#include "platform/instances/handover_protocol.h"

#include <gtest/gtest.h>

namespace brevane::HandoverProtocol {
namespace {

TEST(HandoverProtocolTest, AnswersAreReadAsWrittenAndAnythingElseIsUnreadable)
{
    using Kind = Answer::Kind;
    EXPECT_EQ(answerLine(Kind::shown, "ignored"), "shown\n");
    // The line break and the escape byte each turn into one space, and the kind's word goes in
    // front of the reason, which is why "held" comes twice.
    EXPECT_EQ(answerLine(Kind::held, "held\nfor now\x1b[2J"), "held held for now [2J\n")
        << "a line break or a terminal's escape cannot ride along";
    const struct
    {
        const char *line;
        Answer answer;
    } rows[] = {
        {"shown", {Kind::shown, {}}},
        {"held card held and counted", {Kind::held, "card held and counted"}},
        {"refused not opened: too many", {Kind::refused, "not opened: too many"}},
        {"refused \x1b]0;title\x07", {Kind::refused, " ]0;title "}},
        {"ok", {Kind::unreadable, {}}},
        {"shown ", {Kind::unreadable, {}}},
        {"held", {Kind::unreadable, {}}},
        {"refused ", {Kind::unreadable, {}}},
        {"SHOWN", {Kind::unreadable, {}}},
        {"", {Kind::unreadable, {}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(readAnswer(row.line), row.answer);
    }
    const std::string longest(2000, 'x');
    // The size counts the leading word and the line end too, not just the reason.
    EXPECT_LE(answerLine(Kind::refused, longest).size(), SocketLines::kMaxReplyBytes)
        << "a reader takes it whole";
}

TEST(HandoverProtocolTest, WhatTheLauncherCarriesIsReadBackExactlyOrNotAtAll)
{
    const std::string a = newId().value_or("");
    const std::string b = newId().value_or("");
    ASSERT_TRUE(isId(a));
    EXPECT_NE(a, b);
    for (const Carried &carried :
        {Carried {1234567, false, {a}}, Carried {42, true, {a, b}}, Carried {7, true, {}}}) {
        EXPECT_EQ(readCarried(carry(carried)), carried);
    }
    // Near misses of a number, a flag of 0 or 1 and ids, each after a single space; a.substr(1) is
    // an id one character short.
    for (const std::string &text : {std::string(), std::string("12"), "12 2 " + a, "x 0 " + a,
             "12 0 " + a + " ", "12 0  " + a, "12 0 " + a.substr(1), "-1 0 " + a, "12 0 " + a + "Z"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(readCarried(text), std::nullopt);
    }
}

TEST(HandoverProtocolTest, TheCommandNamesTheURLAndWhyInOneLine)
{
    EXPECT_EQ(complaint("brevane://?title=A", {Answer::Kind::shown, {}}), "");
    EXPECT_EQ(complaint("brevane://?title=A", {Answer::Kind::refused, "not opened: too many"}),
        "brevane: brevane://?title=A: not opened: too many\n");
    EXPECT_EQ(complaint("brevane://?title=" + std::string(100, 'B'), {Answer::Kind::held, "held"}),
        "brevane: brevane://?title=" + std::string(63, 'B') + "\xe2\x80\xa6: held\n");
}

} // namespace
} // namespace brevane::HandoverProtocol
