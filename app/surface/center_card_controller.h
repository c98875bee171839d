#pragma once

#include <QObject>
#include <QPointer>
#include <QRegion>

#include <functional>
#include <memory>

class QQmlEngine;
class QQuickItem;
class QQuickView;
class QScreen;

namespace brevane {

class ActivityModel;
class AIStore;
class CardActionsObject;
class CardDesktop;
class ClickToType;
class DrawnShape;
class OverlayWindows;

// The current card floating in the middle of the main screen: one frameless,
// transparent, stay-on-top tool window on every workspace, holding
// CenterCardPanel (the card view in its floating form), sized to the card's
// height and centred on the screen's available area. The shell creates one,
// sets it up with the first card it shows and drives it from the card model's current card.
// The window shows without taking the keyboard from the application in front,
// even with a reply field; it takes the keyboard only when a person clicks
// into the field, and the window manager gives it back when the card goes.
// Given the overlay windows (owned by the shell), the window is shaped to the
// card while no compositor runs: without one, the transparent pixels around
// the card would show black. Main thread only.
//
// Capture hiding has no counterpart on Linux: the flag is kept and reported,
// and the window stays as it is (as when the window server keeps the old
// sharing state and no state can be read).
class CenterCardController : public QObject
{
    Q_OBJECT

public:
    explicit CenterCardController(OverlayWindows *overlay = nullptr, QObject *parent = nullptr);
    ~CenterCardController() override;
    Q_DISABLE_COPY_MOVE(CenterCardController)

    // 0.22 of the main screen's width within 440…640; 440 without a screen.
    [[nodiscard]] double cardWidth() const;

    // Builds the window (not shown) around `model`, `aiStore` and `desktop`
    // (which the card's links and codes go to; may be null), with the QML of
    // `engine`. Does nothing once the window exists.
    void setUp(ActivityModel &model, AIStore &aiStore, CardDesktop *desktop, QQmlEngine &engine);

    // Sizes and centres the window: stops unless lastVisible and set up.
    void update();

    // The shell's reaction to every current card: lastVisible becomes whether
    // there is a card and cards show in the centre; the window is then hidden,
    // or updated and shown without taking activation or the keyboard.
    void currentCardChanged(bool hasCard, bool showCardsInCenter);

    void setHiddenFromCapture(bool hidden);
    [[nodiscard]] bool hiddenFromCapture() const { return m_hiddenFromCapture; }

    [[nodiscard]] bool lastVisible() const { return m_lastVisible; }
    void setLastVisible(bool visible) { m_lastVisible = visible; }

    // The window; null before set-up.
    [[nodiscard]] QQuickView *panel() const { return m_panel.get(); }
    // The height last reported by the card's content.
    [[nodiscard]] double lastReportedHeight() const { return m_lastReportedHeight; }

    // The screen the card centres on; the primary screen unless a test says otherwise.
    std::function<QScreen *()> screenForTesting;

    // Smallest height of the window.
    static constexpr double kMinimumHeight = 80;
    // Height changes of this much or less leave the window alone.
    static constexpr double kHeightTolerance = 0.5;
    static constexpr double kInitialHeight = 200;

private:
    [[nodiscard]] QScreen *screen() const;
    // The device pixels the card covers in the window now, from its top left:
    // nothing while no card shows.
    [[nodiscard]] QRegion drawnCard() const;
    void contentHeightChanged();
    void refreshActions();

    QPointer<OverlayWindows> m_overlay;
    std::unique_ptr<QQuickView> m_panel;
    std::unique_ptr<ClickToType> m_clickToType;
    std::unique_ptr<DrawnShape> m_shape;
    QPointer<ActivityModel> m_model;
    QPointer<AIStore> m_aiStore;
    QPointer<CardDesktop> m_desktop;
    CardActionsObject *m_actions = nullptr;
    bool m_lastVisible = false;
    bool m_hiddenFromCapture = true;
    double m_lastReportedHeight = 0;
};

} // namespace brevane
