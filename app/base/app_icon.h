#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace brevane {

// The application's icon, for its windows (set once by main()), the welcome page and About (the
// `AppIcon` singleton). The desktop knows it by its theme name, under which the install puts it in
// the hicolor theme; the program carries its own copy at every size, so that a build run from its
// tree shows the same icon. Stateless; the QML engine makes its one instance on the main thread.
class AppIcon : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl source READ source CONSTANT FINAL)

public:
    // The icon's name in the desktop's icon theme, as the desktop entry and the tray name it.
    static constexpr auto kThemeName = "brevane";
    // The sizes the program carries, smallest first.
    static constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

    explicit AppIcon(QObject *parent = nullptr);
    ~AppIcon() override;
    Q_DISABLE_COPY_MOVE(AppIcon)

    // ":/brevane/icons/<size>x<size>/apps/brevane.png" (a size from kSizes).
    [[nodiscard]] static QString resourcePath(int size);
    // The theme's icon when the desktop's theme has one, else the program's own at every size.
    [[nodiscard]] static QIcon icon();
    // The program's own drawing at its largest size, for pages that show it large.
    [[nodiscard]] static QUrl source();
};

} // namespace brevane
