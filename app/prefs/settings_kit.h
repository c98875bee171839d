#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brevane {

// The colours of the settings kit: the application's accent for windows that
// follow the desktop's appearance, its fixed counterpart for the notch surface,
// and the desktop's standard named colours ("gray", "blue", "indigo", "orange",
// "red", "purple", "teal", "brown", "mint", "green", "pink", "yellow") that
// tint the kit's icon squares and status symbols. A view says whether it is
// drawn dark (its system palette's window colour is dark).
//
// Stateless; the QML engine makes the one instance on the main thread.
class SettingsKit : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor accentFixed READ accentFixed CONSTANT FINAL)

public:
    explicit SettingsKit(QObject *parent = nullptr);
    ~SettingsKit() override;
    Q_DISABLE_COPY_MOVE(SettingsKit)

    [[nodiscard]] Q_INVOKABLE static QColor accent(bool dark);
    [[nodiscard]] static QColor accentFixed();
    // An unknown name gives gray.
    [[nodiscard]] Q_INVOKABLE static QColor named(const QString &name, bool dark);
};

} // namespace brevane
