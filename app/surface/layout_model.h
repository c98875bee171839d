#pragma once

#include "core/surface/surface_style.h"

#include <QObject>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brevane {

// The layout record of one screen's notch panel, running both ways: the
// application shell writes the screen's values (notch size, menu-bar height,
// notch flag, surface style, panel width, the brief reveal, the full-screen
// cover) and the pointer's state (hovering, peeking, a file drag); the notch
// view writes back the sizes of what it shows (presented size, peek-strip size,
// the wings' resting width), which the shell's hover engine reads to shape the
// hover zone. Sizes and lengths are in points.
//
// Made with its panel by the application shell and released with it; main
// thread only. Every setter announces only a real change, so an unchanged
// measurement publishes nothing. Writers that animate (hover, peek, cover)
// wrap their writes in the animation themselves.
class LayoutModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell makes one layout record per screen panel")
    Q_PROPERTY(
        QSizeF collapsedSize READ collapsedSize WRITE setCollapsedSize NOTIFY collapsedSizeChanged FINAL)
    Q_PROPERTY(
        double menuBarHeight READ menuBarHeight WRITE setMenuBarHeight NOTIFY menuBarHeightChanged FINAL)
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY hoveringChanged FINAL)
    // The surface style by raw value; an unknown raw value is refused.
    Q_PROPERTY(QString style READ styleRawValue WRITE setStyleRawValue NOTIFY styleChanged FINAL)
    Q_PROPERTY(bool notched READ notched WRITE setNotched NOTIFY notchedChanged FINAL)
    Q_PROPERTY(bool revealing READ revealing WRITE setRevealing NOTIFY revealingChanged FINAL)
    Q_PROPERTY(bool dragActive READ dragActive WRITE setDragActive NOTIFY dragActiveChanged FINAL)
    Q_PROPERTY(double panelWidth READ panelWidth WRITE setPanelWidth NOTIFY panelWidthChanged FINAL)
    Q_PROPERTY(
        QSizeF presentedSize READ presentedSize WRITE setPresentedSize NOTIFY presentedSizeChanged FINAL)
    Q_PROPERTY(double restingWidth READ restingWidth WRITE setRestingWidth NOTIFY restingWidthChanged FINAL)
    Q_PROPERTY(bool fullScreenCovered READ fullScreenCovered WRITE setFullScreenCovered NOTIFY
            fullScreenCoveredChanged FINAL)
    Q_PROPERTY(bool peeking READ peeking WRITE setPeeking NOTIFY peekingChanged FINAL)
    Q_PROPERTY(QSizeF peekSize READ peekSize WRITE setPeekSize NOTIFY peekSizeChanged FINAL)

public:
    // Until the shell fills in the screen's values: a notched screen in the
    // tab style, a notch of zero size, a 440-point panel under a 24-point bar.
    explicit LayoutModel(QObject *parent = nullptr);
    ~LayoutModel() override;
    Q_DISABLE_COPY_MOVE(LayoutModel)

    // The screen's notch, or the tab drawn in its place.
    [[nodiscard]] QSizeF collapsedSize() const { return m_collapsedSize; }
    void setCollapsedSize(const QSizeF &value);
    [[nodiscard]] double menuBarHeight() const { return m_menuBarHeight; }
    void setMenuBarHeight(double value);
    [[nodiscard]] bool hovering() const { return m_hovering; }
    void setHovering(bool value);
    [[nodiscard]] SurfaceStyle style() const { return m_style; }
    void setStyle(SurfaceStyle value);
    [[nodiscard]] bool notched() const { return m_notched; }
    void setNotched(bool value);
    // True for the 2.5 s of a quiet-style reveal: the resting notch shape shows whatever the style.
    [[nodiscard]] bool revealing() const { return m_revealing; }
    void setRevealing(bool value);
    [[nodiscard]] bool dragActive() const { return m_dragActive; }
    void setDragActive(bool value);
    [[nodiscard]] double panelWidth() const { return m_panelWidth; }
    void setPanelWidth(double value);

    // The measured size of the card or expanded panel last on show. A size
    // with both sides zero is never stored: once nothing shows, the size of
    // the last presentation stays.
    [[nodiscard]] QSizeF presentedSize() const { return m_presentedSize; }
    void setPresentedSize(const QSizeF &value);
    // How far the live-activity wings reach from the notch's centre line.
    [[nodiscard]] double restingWidth() const { return m_restingWidth; }
    void setRestingWidth(double value);
    [[nodiscard]] bool fullScreenCovered() const { return m_fullScreenCovered; }
    void setFullScreenCovered(bool value);
    [[nodiscard]] bool peeking() const { return m_peeking; }
    void setPeeking(bool value);
    // The peek strip's size; 0 × 0 while it is not on screen.
    [[nodiscard]] QSizeF peekSize() const { return m_peekSize; }
    void setPeekSize(const QSizeF &value);

    [[nodiscard]] QString styleRawValue() const;
    void setStyleRawValue(const QString &raw);

Q_SIGNALS:
    void collapsedSizeChanged();
    void menuBarHeightChanged();
    void hoveringChanged();
    void styleChanged();
    void notchedChanged();
    void revealingChanged();
    void dragActiveChanged();
    void panelWidthChanged();
    void presentedSizeChanged();
    void restingWidthChanged();
    void fullScreenCoveredChanged();
    void peekingChanged();
    void peekSizeChanged();

private:
    template<typename T>
    void assign(T &member, const T &value, void (LayoutModel::*changed)());

    QSizeF m_collapsedSize {0, 0};
    double m_menuBarHeight = 24;
    bool m_hovering = false;
    SurfaceStyle m_style = SurfaceStyle::tab;
    bool m_notched = true;
    bool m_revealing = false;
    bool m_dragActive = false;
    double m_panelWidth = 440;
    QSizeF m_presentedSize {0, 0};
    double m_restingWidth = 0;
    bool m_fullScreenCovered = false;
    bool m_peeking = false;
    QSizeF m_peekSize {0, 0};
};

} // namespace brevane
