/*
 * Stores the layout values and signals their changes. The typed setters hand their member, the new
 * value and the matching signal to assign(), which compares, stores and emits. Two setters do
 * more: setPresentedSize() filters its input first, and setStyleRawValue() parses text and then
 * goes through setStyle().
 */
#include "app/surface/layout_model.h"

namespace brevane {

namespace {

// Exact comparison: a measurement that moved by any amount is a new one
// (QSizeF's own == forgives small differences).
bool same(const QSizeF &a, const QSizeF &b)
{
    return a.width() == b.width() && a.height() == b.height();
}

// For the other member types; a QSizeF picks the plain overload above, since a non-template wins
// over an equally good template.
template<typename T>
bool same(const T &a, const T &b)
{
    return a == b;
}

} // namespace

LayoutModel::LayoutModel(QObject *parent)
    : QObject(parent)
{ }

LayoutModel::~LayoutModel() = default;

template<typename T>
void LayoutModel::assign(T &member, const T &value, void (LayoutModel::*changed)())
{
    if (same(member, value))
        return;
    // Stored before the signal goes out, so a slot that reads the property back gets the new
    // value, and one that writes the same value again ends at the check above.
    member = value;
    Q_EMIT(this->*changed)();
}

void LayoutModel::setCollapsedSize(const QSizeF &value)
{
    assign(m_collapsedSize, value, &LayoutModel::collapsedSizeChanged);
}

void LayoutModel::setMenuBarHeight(double value)
{
    assign(m_menuBarHeight, value, &LayoutModel::menuBarHeightChanged);
}

void LayoutModel::setHovering(bool value)
{
    assign(m_hovering, value, &LayoutModel::hoveringChanged);
}

void LayoutModel::setStyle(SurfaceStyle value)
{
    assign(m_style, value, &LayoutModel::styleChanged);
}

void LayoutModel::setNotched(bool value)
{
    assign(m_notched, value, &LayoutModel::notchedChanged);
}

void LayoutModel::setRevealing(bool value)
{
    assign(m_revealing, value, &LayoutModel::revealingChanged);
}

void LayoutModel::setDragActive(bool value)
{
    assign(m_dragActive, value, &LayoutModel::dragActiveChanged);
}

void LayoutModel::setPanelWidth(double value)
{
    assign(m_panelWidth, value, &LayoutModel::panelWidthChanged);
}

void LayoutModel::setPresentedSize(const QSizeF &value)
{
    // Only both sides at zero are turned away: 0 × 0 returns here, while 300 × 0 goes on to
    // assign().
    if (value.width() == 0 && value.height() == 0)
        return;
    assign(m_presentedSize, value, &LayoutModel::presentedSizeChanged);
}

void LayoutModel::setRestingWidth(double value)
{
    assign(m_restingWidth, value, &LayoutModel::restingWidthChanged);
}

void LayoutModel::setFullScreenCovered(bool value)
{
    assign(m_fullScreenCovered, value, &LayoutModel::fullScreenCoveredChanged);
}

void LayoutModel::setPeeking(bool value)
{
    assign(m_peeking, value, &LayoutModel::peekingChanged);
}

void LayoutModel::setPeekSize(const QSizeF &value)
{
    assign(m_peekSize, value, &LayoutModel::peekSizeChanged);
}

QString LayoutModel::styleRawValue() const
{
    return rawValue(m_style);
}

void LayoutModel::setStyleRawValue(const QString &raw)
{
    // Unknown text gives no style and leaves the current one, without a signal.
    if (const std::optional<SurfaceStyle> style = surfaceStyleFromRawValue(raw))
        setStyle(*style);
}

} // namespace brevane
