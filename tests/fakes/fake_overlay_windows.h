#pragma once

#include "platform/overlay/overlay_windows.h"

#include <QHash>
#include <QRegion>
#include <QSet>
#include <QStringList>
#include <QWindow>

#include <optional>

namespace brevane {

// Overlay windows whose compositor the test starts and stops; it keeps the
// last shape given to each window and the keyboard calls in order.
class FakeOverlayWindows final : public OverlayWindows
{
    Q_OBJECT

public:
    using OverlayWindows::OverlayWindows;

    [[nodiscard]] bool compositing() const override { return m_compositing; }
    void setCompositing(bool compositing)
    {
        if (m_compositing == compositing)
            return;
        m_compositing = compositing;
        Q_EMIT compositingChanged();
    }

    void setShape(QWindow &window, const QRegion &area) override { shapes[&window] = area; }
    void clearShape(QWindow &window) override { shapes.remove(&window); }
    // The window's shape; none while it covers its whole rectangle.
    [[nodiscard]] std::optional<QRegion> shape(QWindow &window) const
    {
        const auto it = shapes.constFind(&window);
        return it == shapes.constEnd() ? std::nullopt : std::optional<QRegion>(*it);
    }

    void withdraw(QWindow &window) override { withdrawn.insert(&window); }
    void restore(QWindow &window) override { withdrawn.remove(&window); }
    // Whether the window is off the screen.
    [[nodiscard]] bool isWithdrawn(QWindow &window) const { return withdrawn.contains(&window); }

    [[nodiscard]] bool inputShapesHonoured() const override { return shapesHonoured; }

    void takeKeyboard(QWindow &window) override { keyboard << QStringLiteral("take ") + window.title(); }
    void returnKeyboard(QWindow &window) override { keyboard << QStringLiteral("return ") + window.title(); }

    QHash<QWindow *, QRegion> shapes;
    QSet<QWindow *> withdrawn;
    QStringList keyboard;
    // False as under XWayland.
    bool shapesHonoured = true;

private:
    bool m_compositing = true;
};

} // namespace brevane
