#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;

namespace brevane {

// The commands a desktop application's menu bar would carry, as keys in Brevane's own windows:
// Ctrl+Q quits, Ctrl+W closes the window, Ctrl+M minimises it. Undo, redo, cut, copy, paste and
// select all are the text fields' own keys. Installed once on the application; main thread.
class MainMenuShortcuts : public QObject
{
    Q_OBJECT

public:
    explicit MainMenuShortcuts(std::function<void()> quit, QObject *parent = nullptr);
    ~MainMenuShortcuts() override;
    Q_DISABLE_COPY_MOVE(MainMenuShortcuts)

    // Whether `event`, sent to a window, is one of the commands (and, in handle(), carried out).
    bool handle(QObject *window, const QKeyEvent &event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_quit;
};

} // namespace brevane
