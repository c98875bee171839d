#pragma once

#include <QIcon>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brevane {

// The application's icon: set by each window a person opens (AppIcon::icon(): the preferences,
// history, battery and setup windows and the questions), and drawn at the item's size on the welcome
// page and in About (the `AppIcon` item). It is not made the application's default icon: every
// panel, card and glow window would then convert it at every size and send it to the window system
// as it is made, a tenth of the start's processor time. The desktop knows it by its
// theme name, under which the install puts it in the hicolor theme; the program carries its own
// copy at every size, so that a build run from its tree shows the same icon. Drawn with a painter
// rather than a QML Image: an image's texture outlives a window closed at exit (Qt 6.4). Main
// thread.
class AppIcon : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    // The icon's name in the desktop's icon theme, as the desktop entry and the tray name it.
    static constexpr auto kThemeName = "brevane";
    // The sizes the program carries, smallest first.
    static constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

    explicit AppIcon(QQuickItem *parent = nullptr);
    ~AppIcon() override;
    Q_DISABLE_COPY_MOVE(AppIcon)

    // ":/brevane/icons/<size>x<size>/apps/brevane.png" (a size from kSizes).
    [[nodiscard]] static QString resourcePath(int size);
    // The theme's icon when the desktop's theme has one, else the program's own at every size.
    [[nodiscard]] static QIcon icon();

    void paint(QPainter *painter) override;
};

} // namespace brevane
