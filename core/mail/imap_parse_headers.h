#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Reads single header fields of a fetched header block: finds and unfolds a field, decodes RFC 2047
// encoded words, reads the one sender of a From field and builds the links that open a message.
// Everything comes from the mail's sender, so nothing is trusted: what does not fit gives no value
// or passes through unchanged. Text is walked by grapheme clusters, so a combining mark on a quote
// or a bracket makes it an ordinary character. Stateless; callable from any thread.
namespace brevane::IMAPParse {

struct Address
{
    // Quotes and escapes removed, encoded words decoded, white space collapsed; none when empty.
    std::optional<QString> name = std::nullopt;
    // As written, trimmed: never empty, holds an at sign.
    QString email;

    bool operator==(const Address &) const = default;
};

// Every value of the field `name` (no blank before the colon; the name in any letter case),
// unfolded and trimmed, in block order. Lines end at CR LF only.
[[nodiscard]] QStringList headerValues(QStringView name, QStringView block);
[[nodiscard]] std::optional<QString> headerValue(QStringView name, QStringView block);

// `text` with each decodable encoded word ("=?charset?B|Q?text?=") replaced by its text, read in
// its declared charset. A charset the system does not know is read as UTF-8. A word whose bytes do
// not decode stays as it is. White space between two adjacent words that both decode is dropped
// (RFC 2047), and adjacent words of one charset are decoded as one run, so a character split
// between them comes out whole.
[[nodiscard]] QString decodeEncodedWords(const QString &text);

// The sender of a From value holding exactly one plausible address; none otherwise.
[[nodiscard]] std::optional<Address> parseFrom(const QString &value);

// The Gmail web client's search for the message with this Message-ID, on `webHost`.
[[nodiscard]] std::optional<QString> gmailLink(const QString &messageID, const QString &webHost);

// The "message:" link that a desktop mail application opens.
[[nodiscard]] std::optional<QString> appleMailLink(const QString &messageID);

// `text` without RFC 5322 comments (nested, with escapes; each becomes one space); none when a
// comment or quoted string is left open or the text ends in an escaping backslash.
[[nodiscard]] std::optional<QString> stripComments(const QString &text);

// An at sign that is neither first nor last (the last one counts) and no white space at all.
[[nodiscard]] bool isPlausibleAddress(QStringView text);

} // namespace brevane::IMAPParse
