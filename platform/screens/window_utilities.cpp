#include "platform/screens/window_utilities.h"

#include "core/surface/window_placement.h"
#include "platform/logging/logging.h"
#include "platform/screens/screens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace brevane::WindowUtilities {
namespace {

// Index of the screen Qt calls `qtScreen` among `screens`.
std::optional<qsizetype> indexOf(const QList<Screen> &screens, const QScreen *qtScreen)
{
    if (!qtScreen)
        return std::nullopt;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        if (screens[i].name == qtScreen->name())
            return i;
    }
    return std::nullopt;
}

} // namespace

void placeOnPointerScreen(QWindow &window, const Screens &screens)
{
    const QList<Screen> list = screens.screens();
    if (list.isEmpty())
        return;
    // Qt's global coordinates have their origin at the top left of the
    // virtual desktop; AppKit frames at the bottom left of the primary screen.
    const QPointF primaryTopLeft = list.first().nativeFrame.topLeft();
    const double primaryHeight = screens.primaryHeight();
    const auto toAppKit = [&](const QPointF &qt) {
        return QPointF(qt.x() - primaryTopLeft.x(), primaryHeight - (qt.y() - primaryTopLeft.y()));
    };

    QList<WindowPlacement::ScreenFrames> frames;
    frames.reserve(list.size());
    for (const Screen &screen : list)
        frames.append({screen.geometry.frame, screen.geometry.visibleFrame});

    const QWindow *focused = QGuiApplication::focusWindow();
    std::optional<qsizetype> main = indexOf(list, focused ? focused->screen() : nullptr);
    if (!main)
        main = indexOf(list, QGuiApplication::primaryScreen());

    const auto origin = WindowPlacement::origin(
        frames, toAppKit(QCursor::pos()), indexOf(list, window.screen()), main, window.width());
    if (!origin)
        return;
    // The AppKit origin is the window's bottom left; Qt positions its top left.
    const double top = primaryHeight - (origin->y() + window.height());
    window.setPosition(qRound(origin->x() + primaryTopLeft.x()), qRound(top + primaryTopLeft.y()));
}

int sharingState(const QWindow &)
{
    return -1;
}

bool canHideFromCapture()
{
    return false;
}

QString hideFromCaptureLine(bool hidden)
{
    if (!canHideFromCapture())
        return QStringLiteral(
            "hide from capture unavailable: this desktop can't hide windows from screen capture");
    return hidden ? QStringLiteral("hide from capture on") : QStringLiteral("hide from capture off");
}

void privacyLog(const QString &message)
{
    qCInfo(lcPrivacy).noquote() << message;
}

} // namespace brevane::WindowUtilities
