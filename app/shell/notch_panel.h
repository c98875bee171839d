#pragma once

#include "app/surface/surface_feature.h"

#include <QPointer>
#include <QQuickView>
#include <QRegion>

#include <functional>
#include <memory>

class QQmlEngine;

namespace brevane {

class ActivityModel;
class AIStore;
class CardDesktop;
class ClickToType;
class DrawnShape;
class LiveActivityModel;
class NowPlayingModel;
class OverlayWindows;
class SettingsModel;
struct OverlaySurface;

// The window of one screen's notch panel (the centre card takes the same
// kind): frameless, transparent, above other windows, on every workspace and
// outside the window manager's reach, so it may cover the top bar and is never
// moved or constrained. X11 has no window levels, sharing types or collection
// behaviours beyond that: override-redirect is all of them at once.
//
// Its view is laid out over a band along its screen's top edge, but the
// window covers only what the view draws at the moment (the resting notch,
// a card with its shadow, the open panel), moved and resized with it every
// frame, and is taken off the screen while the view draws nothing. A
// window's size is the one input bound every compositor keeps for XWayland
// windows: mutter reads an X11 input shape only as the window maps, sway and
// weston not at all, so a band-sized window would take every click over it.
// It is made taking the pointer: the input shape it maps with is the one
// mutter keeps. Under XWayland it keeps taking it wherever it draws, as a
// hardware notch would; on an X server the hover engine lets the pointer
// through it wherever nothing there is to be pressed.
//
// It does not refuse focus, so the reply field of a card can take typing; being override-redirect, it gets
// focus only when it asks for it, never from the window manager, so opening it
// does not activate the application. Once attached to the overlay windows it
// asks for the keyboard when a person clicks into a text field and gives it
// back to the window that had it once the field hides (the card goes, the
// panel closes). Attached, it is also shaped to what it draws while no
// compositor runs: without one its transparent pixels would show black over
// the whole band.
//
// Made by the shell, one per screen; main thread only.
class KeyablePanel : public QQuickView
{
    Q_OBJECT

public:
    // Window flags of every notch panel as it is made.
    static constexpr Qt::WindowFlags kFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
        | Qt::BypassWindowManagerHint | Qt::NoDropShadowWindowHint;
    // The content size a panel starts with, before it is laid out on its screen.
    static constexpr QSize kInitialSize {700, 520};

    explicit KeyablePanel(QQmlEngine *engine = nullptr, QWindow *parent = nullptr);
    ~KeyablePanel() override;
    Q_DISABLE_COPY_MOVE(KeyablePanel)

    // The capture state asked for. No window system here can keep one window
    // out of screen capture, so it is only remembered (and carried over when
    // the panel is replaced).
    [[nodiscard]] bool hiddenFromCapture() const { return m_hiddenFromCapture; }
    void setHiddenFromCapture(bool hidden) { m_hiddenFromCapture = hidden; }

    // Follows `overlay` (owned by the shell, outliving the panel) for shapes
    // and the keyboard; once, before the panel shows.
    void attach(OverlayWindows &overlay);

    // What the panel draws now, in device pixels from its top left: the
    // bounds of every visible item that draws something.
    [[nodiscard]] QRegion drawnRegion() const;

    // Lays the view out over `band` (desktop coordinates) and fits the window
    // to what it draws there. A panel without a view covers the band.
    void setBand(const QRect &band);
    [[nodiscard]] QRect band() const { return m_band; }
    // Whether the window is off the screen because the view draws nothing.
    [[nodiscard]] bool withdrawn() const { return m_withdrawn; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private Q_SLOTS:
    // Moves and sizes the window over what the view draws now within the band.
    void fitToDrawing();

private:
    QRect m_band;
    bool m_watchesDrawing = false;
    bool m_withdrawn = false;
    bool m_hiddenFromCapture = true;
    QPointer<OverlayWindows> m_overlay;
    std::unique_ptr<ClickToType> m_clickToType;
    std::unique_ptr<DrawnShape> m_shape;
};

// What the notch view is built over, all owned by the shell. `live` makes the
// live-activity model on first use, as the shell makes it lazily.
struct NotchViewModels
{
    ActivityModel *activity = nullptr;
    SettingsModel *settings = nullptr;
    NowPlayingModel *nowPlaying = nullptr;
    AIStore *aiStore = nullptr;
    // Where the cards' links and codes go; none: they do nothing.
    CardDesktop *desktop = nullptr;
    std::function<LiveActivityModel &()> live;
    // The expanded panel's tiles; a tile without its model is left out.
    PanelModels panel = {};
};

// A panel hosting the notch view (NotchView.qml of the Brevane module, loaded
// with `engine`) over the record's layout and the shared models; the view
// fills the window and follows its size. Not shown: the caller places it
// first. A view that fails to load is logged and leaves the panel empty.
[[nodiscard]] std::unique_ptr<QQuickWindow> makeNotchPanel(
    QQmlEngine &engine, OverlaySurface &surface, const NotchViewModels &models, bool hiddenFromCapture);

} // namespace brevane
