/*
 * Keeps a list of the connected screens and reports how each new one differs from it. Signals from
 * Qt and from the X11 strip watcher lead to scheduleRefresh(), which queues a single refresh();
 * that takes a snapshot(), compares it with m_screens, stores it and emits the differences.
 * snapshot() gathers geometry, EDID and top strip per screen and leaves the coordinate conversion
 * to ScreenLayout::screens().
 */
#include "platform/screens/screens_qt.h"

#include "platform/screens/drm_edid.h"
#include "platform/screens/screen_layout.h"
#include "platform/screens/top_strips_x11.h"

#include <QGuiApplication>
#include <QScreen>

#include <utility>

namespace brevane {

QtScreens::QtScreens(QString drmRoot, QObject *parent)
    : Screens(parent)
    , m_drmRoot(std::move(drmRoot))
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    Q_ASSERT_X(app, "QtScreens", "needs a QGuiApplication");
    if (!app)
        return;
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        watch(screen);
        scheduleRefresh();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &QtScreens::scheduleRefresh);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &QtScreens::scheduleRefresh);
    // Screens that are already connected raise no screenAdded, so they are watched here.
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        m_topStrips = std::make_unique<X11TopStrips>();
        connect(m_topStrips.get(), &X11TopStrips::changed, this, &QtScreens::scheduleRefresh);
    }
    // Taken last because snapshot() reads m_topStrips. Nothing is emitted for these first screens.
    m_screens = snapshot();
}

QtScreens::~QtScreens() = default;

QString QtScreens::defaultDrmRoot()
{
    return DrmEdid::defaultRoot();
}

void QtScreens::watch(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &QtScreens::scheduleRefresh);
    connect(screen, &QScreen::availableGeometryChanged, this, &QtScreens::scheduleRefresh);
}

void QtScreens::scheduleRefresh()
{
    // exchange() returns the earlier value: the first call sets the flag and queues a refresh,
    // later ones return here until refresh() clears it.
    if (std::exchange(m_refreshQueued, true))
        return;
    QMetaObject::invokeMethod(this, &QtScreens::refresh, Qt::QueuedConnection);
}

void QtScreens::refresh()
{
    // Cleared before the work, so a change reported while the signals below run queues another
    // refresh.
    m_refreshQueued = false;
    QList<Screen> next = snapshot();
    const ScreenLayout::Changes changes = ScreenLayout::changes(m_screens, next);
    // Stored before the signals go out, so a slot that calls screens() gets the new list.
    m_screens = std::move(next);
    for (const QString &name : changes.removed)
        Q_EMIT screenRemoved(name);
    for (const QString &name : changes.added)
        Q_EMIT screenAdded(name);
    for (const QString &name : changes.changed)
        Q_EMIT screenChanged(name);
}

QList<Screen> QtScreens::snapshot() const
{
    QList<QScreen *> all = QGuiApplication::screens();
    // The primary screen first: its bottom left is the origin of every frame.
    if (QScreen *primary = QGuiApplication::primaryScreen(); primary && all.removeOne(primary))
        all.prepend(primary);
    const TopStrip::Reserved reserved = m_topStrips ? m_topStrips->reserved() : TopStrip::Reserved();
    QList<ScreenLayout::SystemScreen> system;
    system.reserve(all.size());
    for (QScreen *screen : std::as_const(all)) {
        const QString name = screen->name();
        // The monitor's own name where it tells one, else the output's.
        const QString localizedName = screen->model().isEmpty() ? name : screen->model();
        system.append({
            .name = name,
            .geometry = screen->geometry(),
            .availableGeometry = screen->availableGeometry(),
            .devicePixelRatio = screen->devicePixelRatio(),
            .identity = displayIdentity(name, DrmEdid::read(m_drmRoot, name), localizedName),
        });
        // The window manager measures in the window system's pixels.
        const double ratio = screen->devicePixelRatio();
        const QRectF native(screen->geometry().topLeft(), QSizeF(screen->geometry().size()) * ratio);
        // The inset is found in native pixels and divided back to device-independent ones: 64 at
        // ratio 2 is stored as 32.
        system.last().topInset = TopStrip::inset(native, reserved) / ratio;
        system.last().identity.bounds = native.toRect();
        system.last().identity.physicalSize = screen->physicalSize().toSize();
    }
    return ScreenLayout::screens(system);
}

} // namespace brevane
