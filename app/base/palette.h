#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace brevane {

// The named colours the views share, defined once for the QML (the
// `BrevanePalette` singleton, one constant property per colour: Qt Quick
// already has a type called Palette) and for C++ (the static functions of the
// same names). Every colour is sRGB. Stateless; the QML engine makes its one
// instance on the main thread.
class Palette : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(BrevanePalette)
    QML_SINGLETON
    Q_PROPERTY(QColor accentViolet READ accentViolet CONSTANT FINAL)
    Q_PROPERTY(QColor systemPrimary READ systemPrimary CONSTANT FINAL)
    Q_PROPERTY(QColor systemSecondary READ systemSecondary CONSTANT FINAL)
    Q_PROPERTY(QColor emphasizedSecondary READ emphasizedSecondary CONSTANT FINAL)
    Q_PROPERTY(QColor emphasisRed READ emphasisRed CONSTANT FINAL)
    Q_PROPERTY(QColor emphasisOrange READ emphasisOrange CONSTANT FINAL)
    Q_PROPERTY(QColor emphasisGreen READ emphasisGreen CONSTANT FINAL)
    Q_PROPERTY(QColor halfBlack READ halfBlack CONSTANT FINAL)
    Q_PROPERTY(QColor ultraThinMaterial READ ultraThinMaterial CONSTANT FINAL)
    Q_PROPERTY(QColor vipRed READ vipRed CONSTANT FINAL)
    Q_PROPERTY(QColor meetingGreen READ meetingGreen CONSTANT FINAL)
    Q_PROPERTY(QColor breakTeal READ breakTeal CONSTANT FINAL)
    Q_PROPERTY(QColor systemGreen READ systemGreen CONSTANT FINAL)
    Q_PROPERTY(QColor systemRed READ systemRed CONSTANT FINAL)
    Q_PROPERTY(QColor systemOrange READ systemOrange CONSTANT FINAL)
    Q_PROPERTY(QColor systemYellow READ systemYellow CONSTANT FINAL)
    Q_PROPERTY(QColor systemCyan READ systemCyan CONSTANT FINAL)
    Q_PROPERTY(QColor systemBlue READ systemBlue CONSTANT FINAL)
    Q_PROPERTY(QColor systemPurple READ systemPurple CONSTANT FINAL)
    Q_PROPERTY(QColor systemGray READ systemGray CONSTANT FINAL)
    Q_PROPERTY(QColor windowBackground READ windowBackground CONSTANT FINAL)
    Q_PROPERTY(QColor lightAccent READ lightAccent CONSTANT FINAL)

public:
    explicit Palette(QObject *parent = nullptr);
    ~Palette() override;
    Q_DISABLE_COPY_MOVE(Palette)

    // The application's fixed accent colour.
    [[nodiscard]] static QColor accentViolet();
    // Text on the dark glass every panel and card sits on: the light variants
    // of the system's primary and secondary colours.
    [[nodiscard]] static QColor systemPrimary();
    [[nodiscard]] static QColor systemSecondary();
    // Secondary text on an emphasised (tinted) card.
    [[nodiscard]] static QColor emphasizedSecondary();
    // The sheets of emphasised cards, one per emphasis tint.
    [[nodiscard]] static QColor emphasisRed();
    [[nodiscard]] static QColor emphasisOrange();
    [[nodiscard]] static QColor emphasisGreen();
    // The resting notch shape's fills: the tab and, elsewhere, the material.
    [[nodiscard]] static QColor halfBlack();
    // Qt Quick has no live backdrop blur; a translucent dark grey stands in for
    // the ultra-thin material.
    [[nodiscard]] static QColor ultraThinMaterial();
    // The live-activity wings' opaque marks.
    [[nodiscard]] static QColor vipRed();
    [[nodiscard]] static QColor meetingGreen();
    [[nodiscard]] static QColor breakTeal();
    // The dark variants of the system's named colours, for the battery window's
    // readings, and that window's opaque background.
    [[nodiscard]] static QColor systemGreen();
    [[nodiscard]] static QColor systemRed();
    [[nodiscard]] static QColor systemOrange();
    [[nodiscard]] static QColor systemYellow();
    [[nodiscard]] static QColor systemCyan();
    [[nodiscard]] static QColor systemBlue();
    [[nodiscard]] static QColor systemPurple();
    // A list without a colour of its own (the same in both appearances).
    [[nodiscard]] static QColor systemGray();
    [[nodiscard]] static QColor windowBackground();
    // The accent colour in a light appearance; the dark one is the accent violet.
    [[nodiscard]] static QColor lightAccent();
};

} // namespace brevane
