#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace brevane {

// One line of the status item's menu.
struct StatusMenuEntry
{
    bool separator = false;
    QString title;
    // A portable key sequence ("Ctrl+Q"); empty for none.
    QString shortcut;
    bool enabled = true;
    bool visible = true;
    // Runs on the main thread when the line is chosen; empty for a line that only informs.
    std::function<void()> triggered;
};

// The application's one permanent presence on the desktop: an icon in the panel's tray with a
// tooltip and a menu. It shows once it has an icon (a tray item without one is not drawn). Main
// thread.
class StatusItem
{
public:
    StatusItem() = default;
    virtual ~StatusItem();
    Q_DISABLE_COPY_MOVE(StatusItem)

    // Replaces the whole menu; entries are addressed by their index in it afterwards.
    virtual void setMenu(const QList<StatusMenuEntry> &entries) = 0;
    virtual void setEntryTitle(int index, const QString &title) = 0;
    virtual void setEntryVisible(int index, bool visible) = 0;
    // The icon, and what it says to someone who cannot see it.
    virtual void setIcon(const QIcon &icon, const QString &description) = 0;
    // Text in place of an icon, for when no icon could be drawn.
    virtual void setTitle(const QString &title) = 0;
    virtual void setToolTip(const QString &toolTip) = 0;
    // What a left click on the icon does (the tray's primary activation); empty: nothing.
    virtual void setActivated(std::function<void()> run) = 0;
};

// Makes status items. The desktop's tray may come and go; an item made while none is there shows up
// when one appears.
class StatusTray
{
public:
    StatusTray() = default;
    virtual ~StatusTray();
    Q_DISABLE_COPY_MOVE(StatusTray)

    [[nodiscard]] virtual std::unique_ptr<StatusItem> makeItem() = 0;
    // Whether anything on the desktop shows tray items now: a StatusNotifierItem host on the
    // session bus, or an X11 system tray. Stock GNOME and a bare window manager have neither.
    [[nodiscard]] virtual bool hostAvailable() const = 0;
};

// The tray of the desktop through Qt's system tray icon: a StatusNotifierItem with its menu exported
// over com.canonical.dbusmenu where a StatusNotifierWatcher runs, else the X11 system tray. Needs a
// QApplication. The fallback icon is asked for only when an item's title is set before any icon.
[[nodiscard]] std::unique_ptr<StatusTray> makeSystemStatusTray(std::function<QIcon()> fallbackIcon);

} // namespace brevane
