#pragma once

#include "platform/screens/screens.h"

#include <QList>
#include <QString>

#include <memory>

class QScreen;

namespace brevane {

class X11TopStrips;

// The screens as QGuiApplication knows them, with each display's EDID read
// from the kernel's DRM connectors under `drmRoot`, and on X11 (XWayland
// included) the top strip its window manager keeps on each. Keeps a snapshot
// and, when Qt reports a screen added, removed or moved, or the strips change,
// takes a new one on the next turn of the event loop (so a burst of changes
// becomes one) and signals what differs. Requires a QGuiApplication; main
// thread only.
class QtScreens final : public Screens
{
    Q_OBJECT

public:
    explicit QtScreens(QString drmRoot = defaultDrmRoot(), QObject *parent = nullptr);
    ~QtScreens() override;
    Q_DISABLE_COPY_MOVE(QtScreens)

    [[nodiscard]] QList<Screen> screens() const override { return m_screens; }

    [[nodiscard]] static QString defaultDrmRoot();

private:
    void watch(QScreen *screen);
    void scheduleRefresh();
    void refresh();
    [[nodiscard]] QList<Screen> snapshot() const;

    const QString m_drmRoot;
    std::unique_ptr<X11TopStrips> m_topStrips;
    QList<Screen> m_screens;
    bool m_refreshQueued = false;
};

} // namespace brevane
