#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads the text out of a Messages archived rich-text body (the typedstream blob kept
// when a row's plain text column is empty). It does not unarchive the object graph: it
// finds the archived string's bytes by a short fixed scan. The blob comes from a
// database other programs write, so every length is checked against what is there.
namespace brevane::TypedStream {

// The message text, or none when the blob holds no string where one is expected, is
// cut short, declares more bytes than it has, or holds bytes that are not UTF-8. A text
// longer than MessageText::maxBytes is decoded (and checked) only that far, and marked
// as cut.
[[nodiscard]] std::optional<QString> decodeText(const QByteArray &blob);

} // namespace brevane::TypedStream
