#pragma once

#include "core/surface/display_identity.h"
#include "core/surface/screen_geometry.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace brevane {

// One connected screen as the notch panels need it.
struct Screen
{
    // The system's name for the screen, its output connector on X11 and
    // Wayland ("eDP-1", "HDMI-A-1"); unique among the connected screens, so
    // the change signals name screens by it.
    QString name = {};
    // Frame, visible frame and notch inset in AppKit screen coordinates
    // (origin at the bottom left of the primary screen, y up). No screen has a
    // notch here.
    ScreenGeometry geometry = {};
    // The frame in the window system's own pixels (origin at the top left of
    // its root window, y down): what window-list bounds are measured in, so
    // this is the display rectangle to ask FullScreenCover about.
    QRectF nativeFrame = {};
    // What identifies the display across launches: connector and EDID numbers.
    DisplayIdentity identity = {};
    // The height of the strip the desktop keeps along the screen's top edge for its own bar or
    // panel (GNOME's top bar, a top panel), in the frame's points; 0 where it keeps none.
    double topInset = 0;

    // The screen as everything of the notch measures it (its size, the hover zone, the cards and
    // the panel): hanging from the lower edge of the desktop's top strip, so that the bar stays
    // visible and its clicks stay its own.
    [[nodiscard]] ScreenGeometry notchGeometry() const { return belowTopStrip(geometry, topInset); }
    // Where the notch's area begins, in desktop coordinates (those of nativeFrame's top left): the
    // top left that windows hanging from the top of the screen are placed from.
    [[nodiscard]] QPointF notchOrigin() const { return nativeFrame.topLeft() + QPointF(0, notchInset()); }
    // The top strip the notch hangs below: topInset where the screen is tall enough for it.
    [[nodiscard]] double notchInset() const
    {
        return geometry.frame.height() - notchGeometry().frame.height();
    }

    // The notch's size, or the tab drawn in its place.
    [[nodiscard]] QSizeF notchSize() const { return brevane::notchSize(notchGeometry()); }
    [[nodiscard]] bool hasNotch() const { return brevane::hasNotch(notchGeometry()); }
    // The key the display's surface style is stored under.
    [[nodiscard]] QString displayKey() const { return brevane::displayKey(identity); }

    bool operator==(const Screen &) const = default;
};

// The connected screens and their changes, in place of the platform's screen
// list. Made once by the application shell; lives on the main thread and
// signals there, after screens() already answers with the new state.
class Screens : public QObject
{
    Q_OBJECT

public:
    explicit Screens(QObject *parent = nullptr);
    ~Screens() override;
    Q_DISABLE_COPY_MOVE(Screens)

    // The connected screens, the primary one first (its frame's bottom left
    // is the origin of every frame).
    [[nodiscard]] virtual QList<Screen> screens() const = 0;

    // The connected screen named `name`; none when there is none.
    [[nodiscard]] std::optional<Screen> screen(const QString &name) const;
    // The primary screen's height, which flips frames between AppKit and
    // window-list coordinates; 0 without screens.
    [[nodiscard]] double primaryHeight() const;

Q_SIGNALS:
    void screenAdded(const QString &name);
    void screenRemoved(const QString &name);
    // Any of the screen's values changed, its frame moved by a change of the
    // primary screen included.
    void screenChanged(const QString &name);
};

} // namespace brevane
