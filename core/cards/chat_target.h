#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Turns stored Messages conversation identifiers into the form AppleScript
// accepts as a reply target. Messages stores "service;marker;name" (a ";+;"
// marker is a group); AppleScript wants the service part replaced by "any".
namespace brevane::ChatTarget {

// The AppleScript form of a stored identifier: trimmed, and from its first ";"
// on prefixed by "any" instead of the service. None when blank.
[[nodiscard]] std::optional<QString> appleScriptGUID(const QString &stored);

// A group chat's room name as an identifier: "any;+;" and the trimmed name.
// None when absent or blank.
[[nodiscard]] std::optional<QString> appleScriptGUIDFromRoomName(const std::optional<QString> &roomName);

// The identifier looked up at send time when it is there and not empty, else
// the one the card carried when it is there and not empty, else none.
[[nodiscard]] std::optional<QString> replyGUID(
    const std::optional<QString> &sendTime, const std::optional<QString> &watch);

[[nodiscard]] bool isGroup(const QString &guid, qint64 participants);

// Keeps letters and digits of any script and ";+@._-:"; drops everything else,
// notably anything that could end the quoted target of the script.
[[nodiscard]] QString sanitized(const QString &text);

} // namespace brevane::ChatTarget
