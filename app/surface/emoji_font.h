#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brevane {

// Colour emoji in every text of the application: a copy of the colour emoji font that maps only emoji
// (core/surface/emoji_font_map.h) is put first in the application's font, before the desktop's text
// font. The copy is made once into the cache folder, and again when the installed font changes.
// Main thread.
class EmojiFont : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The application font's first family behind the emoji copy: what measures text alone.
    Q_PROPERTY(QString textFamily READ textFamily CONSTANT FINAL)

public:
    // The family name of the copy.
    static constexpr auto kFamily = "Brevane Emoji";

    explicit EmojiFont(QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(EmojiFont)

    // Where Debian's colour emoji font (fonts-noto-color-emoji) is installed.
    [[nodiscard]] static QString systemFontPath();
    // Makes or finds the copy of the font at `sourcePath` in `cacheFolder` and puts it first in the
    // application's font. False, with the font unchanged, when the font is not installed or cannot be
    // copied (texts then draw emoji as the text font has them).
    static bool install(const QString &sourcePath, const QString &cacheFolder);

    [[nodiscard]] static QString textFamily();
};

} // namespace brevane
