#pragma once

#include <QByteArrayView>
#include <QString>

// How much of one message's text the system reads. A text or an archived body comes from whoever can
// send the user a message, and a card shows a few lines of it, so nothing past a bound is decoded,
// classified, carded or kept: a stranger's 100 MB text costs what 64 KiB do. Pure; callable from any
// thread.
namespace brevane::MessageText {

// In UTF-8 bytes: tens of pages of text, far beyond any message a person writes.
inline constexpr qsizetype maxBytes = 64 * 1024;
// Ends a text that was cut.
inline constexpr QStringView cutMark = u"…";

// At most maxBytes of `utf8`, never ending inside a multi-byte sequence.
[[nodiscard]] QByteArrayView head(QByteArrayView utf8);

// A text decoded from a head that was cut: its last character as a person sees it (grapheme cluster)
// may be missing marks that followed the cut, so it goes, and cutMark ends the text.
[[nodiscard]] QString markCut(QString text);

// `utf8` decoded (malformed sequences become U+FFFD), cut to maxBytes as above when longer.
[[nodiscard]] QString fromUtf8(QByteArrayView utf8);

// `text` cut the same way when its UTF-8 form is longer than maxBytes; reads at most maxBytes + 1
// UTF-16 units of it.
[[nodiscard]] QString bounded(const QString &text);

} // namespace brevane::MessageText
