#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace brevane {

// The one place where a symbol name of a card, a wing or a menu (the names
// the sources and scripts use, "message.fill", "key.fill", ...) becomes a glyph
// of the bundled Material Icons font. The font draws a glyph for the ligature
// name, so a view writes glyph(name) as text in fontFamily. Any other name
// gets the glyph of its first word when that word is known, else a neutral
// bell: scripts may send any name. Main thread (the font is loaded once).
class SymbolCatalogue : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT FINAL)
    Q_PROPERTY(bool fontAvailable READ fontAvailable CONSTANT FINAL)

public:
    explicit SymbolCatalogue(QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(SymbolCatalogue)

    // The ligature name for `symbol`, never empty.
    Q_INVOKABLE static QString glyph(const QString &symbol);
    // Whether `symbol` has its own entry (not a fallback).
    [[nodiscard]] static bool isKnown(const QString &symbol);
    // Every symbol name with its own entry.
    [[nodiscard]] static QStringList knownSymbols();
    // The glyph of a name nothing else matches.
    [[nodiscard]] static QString fallbackGlyph();

    // Where the icon font is installed.
    [[nodiscard]] static QString fontPath();
    // Loads the font once; its family, or an empty string when it is absent
    // (the views then show the ligature name's letters in no icon font, which
    // the symbol view hides).
    [[nodiscard]] static QString loadFont();

    [[nodiscard]] QString fontFamily() const { return m_fontFamily; }
    [[nodiscard]] bool fontAvailable() const { return !m_fontFamily.isEmpty(); }

private:
    QString m_fontFamily;
};

} // namespace brevane
