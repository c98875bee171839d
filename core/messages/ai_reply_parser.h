#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// How the answer of a chat-completions endpoint becomes reply suggestions: the
// text of the first choice, cut into lines and cleaned of list markers and
// quotes. Pure.
namespace brevane::AIReplyParser {

inline constexpr int kMaxSuggestions = 3;

// The "content" string of the "message" object of the first element of
// "choices", where "choices" is a non-empty array of objects at the top of a
// JSON object. None for anything else, whatever the HTTP status was: an error
// body simply has no "choices".
[[nodiscard]] std::optional<QString> replyText(const QByteArray &data);

// The content cut at every line break (LF, VT, FF, CR, NEL, LS, PS; CR LF is one
// break), each line trimmed of spaces and tabs, stripped of its leading run of
// dashes, asterisks, ASCII digits, full stops, closing parentheses, white space
// and quotes and of one closing double quote; empty lines dropped, at most the
// first three kept.
[[nodiscard]] QStringList suggestions(const QString &content);

} // namespace brevane::AIReplyParser
