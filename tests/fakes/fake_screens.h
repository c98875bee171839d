#pragma once

#include "platform/screens/screens.h"

#include <QList>
#include <QRectF>
#include <QString>

namespace brevane {

// Screens a test sets up and changes at will. Each change takes effect at
// once and signals like the real layer: removed, then added, then changed
// names. Main thread only.
class FakeScreens final : public Screens
{
    Q_OBJECT

public:
    explicit FakeScreens(QList<Screen> screens = {}, QObject *parent = nullptr);
    ~FakeScreens() override;
    Q_DISABLE_COPY_MOVE(FakeScreens)

    [[nodiscard]] QList<Screen> screens() const override { return m_screens; }

    // Replaces the whole list and signals the differences.
    void setScreens(const QList<Screen> &screens);

    // A screen without a notch: `frame` in AppKit coordinates, a menu bar of
    // `menuBarHeight` at its top, the native frame the same size at the
    // flipped position (primary height `primaryHeight`), and an identity made
    // from `connector` and the three numbers.
    [[nodiscard]] static Screen make(const QString &connector, const QRectF &frame, double primaryHeight,
        double menuBarHeight = 24, quint32 vendor = 0, quint32 model = 0, quint32 serial = 0);

private:
    QList<Screen> m_screens;
};

} // namespace brevane
