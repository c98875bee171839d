#include "app/shell/main_menu.h"

#include <QKeyEvent>
#include <QWindow>

namespace brevane {

MainMenuShortcuts::MainMenuShortcuts(std::function<void()> quit, QObject *parent)
    : QObject(parent)
    , m_quit(std::move(quit))
{ }

MainMenuShortcuts::~MainMenuShortcuts() = default;

bool MainMenuShortcuts::handle(QObject *watched, const QKeyEvent &event)
{
    auto *window = qobject_cast<QWindow *>(watched);
    if (!window || event.modifiers() != Qt::ControlModifier)
        return false;
    // The notch panels and overlays are no windows a person closes or minimises.
    const bool ownWindow = !(window->flags() & Qt::BypassWindowManagerHint);
    switch (event.key()) {
    case Qt::Key_Q:
        if (m_quit)
            m_quit();
        return true;
    case Qt::Key_W:
        if (ownWindow)
            window->close();
        return ownWindow;
    case Qt::Key_M:
        if (ownWindow)
            window->showMinimized();
        return ownWindow;
    default:
        return false;
    }
}

bool MainMenuShortcuts::eventFilter(QObject *watched, QEvent *event)
{
    // Key presses reach the application's filters once per receiver on their way down to the focused
    // item; only the window's own copy is acted on.
    if (event->type() == QEvent::KeyPress && watched->isWindowType())
        return handle(watched, static_cast<const QKeyEvent &>(*event));
    return QObject::eventFilter(watched, event);
}

} // namespace brevane
