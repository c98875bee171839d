#pragma once

#include <QString>

#include <optional>

// The text a reply to a Messages conversation is made of: the escaped message,
// the cleaned handle, the chosen target and the AppleScript itself. Launching
// the script and reporting its outcome belong to the card model.
namespace brevane::ReplyScript {

// A reply target of the script and the word the reply log line uses for it.
struct Target
{
    // "chat id \"…\"" or "buddy \"…\" of (1st service whose service type is iMessage)".
    QString text = {};
    // "group" or "1:1".
    QString logWord = {};

    bool operator==(const Target &) const = default;
};

// For an AppleScript string literal: backslashes doubled first, then each double
// quote gains a backslash. Line feeds stay; a literal may span lines.
[[nodiscard]] QString escape(const QString &text);

// Keeps letters and digits of any script and "+@._-"; spaces, brackets and the
// like go. An empty result is used as it is (Messages then refuses the script).
[[nodiscard]] QString cleanHandle(const QString &handle);

// The conversation target when one of the identifiers (send-time lookup first,
// then the one the card carried) survives conversion and sanitising; else the
// person target with the already cleaned handle.
[[nodiscard]] Target chooseTarget(const QString &cleanedHandle, const std::optional<QString> &sendTimeGUID,
    const std::optional<QString> &carriedGUID);

// "Brevane reply: target=… sendTimeLookup=hit|none cardCarried=guid|none".
[[nodiscard]] QString logLine(const Target &target, const std::optional<QString> &sendTimeGUID,
    const std::optional<QString> &carriedGUID);

// The three-line script for osascript, without a final line feed. `escapedText`
// must come from escape(): it is placed between quotes as it is.
[[nodiscard]] QString script(const QString &escapedText, const Target &target);

} // namespace brevane::ReplyScript
