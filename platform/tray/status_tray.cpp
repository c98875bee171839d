/*
 * Shows an icon, tooltip and menu in the desktop's tray through QSystemTrayIcon. The tray object
 * copies its fallback-icon callback into each item it makes. An item stays hidden until it has an
 * icon, which comes from setIcon() or, through the fallback, from setTitle(). Menu lines are found
 * again by their position in the list last given to setMenu().
 */
#include "platform/tray/status_tray.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>

#include <utility>
#include <vector>

namespace brevane {

StatusItem::~StatusItem() = default;
StatusTray::~StatusTray() = default;

namespace {

class QtStatusItem final : public StatusItem
{
public:
    explicit QtStatusItem(std::function<QIcon()> fallbackIcon)
        : m_fallbackIcon(std::move(fallbackIcon))
    {
        m_icon.setContextMenu(&m_menu);
        // The lambda reads m_activated at each click, so setActivated() can change or clear the
        // action without connecting again.
        QObject::connect(
            &m_icon, &QSystemTrayIcon::activated, &m_icon, [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger && m_activated)
                    m_activated();
            });
    }
    ~QtStatusItem() override
    {
        // The icon lets go of the menu before either member is destroyed.
        m_icon.hide();
        m_icon.setContextMenu(nullptr);
    }
    Q_DISABLE_COPY_MOVE(QtStatusItem)

    void setMenu(const QList<StatusMenuEntry> &entries) override
    {
        // Clearing deletes the actions the menu owns, so the pointers kept in m_actions must be
        // dropped with them.
        m_menu.clear();
        m_actions.clear();
        for (const StatusMenuEntry &entry : entries) {
            // A separator takes an index too: in "Open", separator, "Quit", the last line is 2.
            QAction *action = entry.separator ? m_menu.addSeparator() : m_menu.addAction(entry.title);
            if (!entry.shortcut.isEmpty())
                action->setShortcut(QKeySequence(entry.shortcut));
            action->setEnabled(entry.enabled);
            action->setVisible(entry.visible);
            // The callback is copied into the connection, so it does not depend on the caller's
            // list. The action is the context, so the connection ends when the action is deleted.
            if (entry.triggered)
                QObject::connect(action, &QAction::triggered, action, [run = entry.triggered] { run(); });
            m_actions.push_back(action);
        }
    }
    void setEntryTitle(int index, const QString &title) override
    {
        if (QAction *action = at(index))
            action->setText(title);
    }
    void setEntryVisible(int index, bool visible) override
    {
        if (QAction *action = at(index))
            action->setVisible(visible);
    }
    void setIcon(const QIcon &icon, const QString &) override
    {
        // The tray protocols carry no spoken description of the icon; the tooltip says the same.
        m_icon.setIcon(icon);
        showOnceDrawable();
    }
    void setTitle(const QString &title) override
    {
        // A tray shows icons only: the title stands in as the tooltip, and the application's own
        // icon, when it has one, in place of the icon that could not be drawn.
        if (m_icon.toolTip().isEmpty())
            m_icon.setToolTip(title);
        // An icon set earlier is kept. If the callback gives a null icon, the item stays hidden
        // until a later setIcon().
        if (m_icon.icon().isNull() && m_fallbackIcon)
            m_icon.setIcon(m_fallbackIcon());
        showOnceDrawable();
    }
    void setToolTip(const QString &toolTip) override { m_icon.setToolTip(toolTip); }
    void setActivated(std::function<void()> run) override { m_activated = std::move(run); }

private:
    // Shown only with an icon: the tray has nothing else to draw.
    void showOnceDrawable()
    {
        if (!m_icon.isVisible() && !m_icon.icon().isNull())
            m_icon.show();
    }

    QAction *at(int index) const
    {
        // An index outside the current menu gives null, and the setters then change nothing.
        return index >= 0 && std::size_t(index) < m_actions.size() ? m_actions[std::size_t(index)] : nullptr;
    }

    // Declared before m_icon and so destroyed after it, as members go in reverse order.
    QMenu m_menu;
    QSystemTrayIcon m_icon;
    // Borrowed from m_menu, one for each entry in the order given, valid until the next setMenu().
    std::vector<QAction *> m_actions;
    std::function<void()> m_activated;
    std::function<QIcon()> m_fallbackIcon;
};

class QtStatusTray final : public StatusTray
{
public:
    explicit QtStatusTray(std::function<QIcon()> fallbackIcon)
        : m_fallbackIcon(std::move(fallbackIcon))
    { }

    // The item holds its own copy of the callback and needs nothing from the tray afterwards.
    std::unique_ptr<StatusItem> makeItem() override { return std::make_unique<QtStatusItem>(m_fallbackIcon); }
    bool hostAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

private:
    std::function<QIcon()> m_fallbackIcon;
};

} // namespace

std::unique_ptr<StatusTray> makeSystemStatusTray(std::function<QIcon()> fallbackIcon)
{
    return std::make_unique<QtStatusTray>(std::move(fallbackIcon));
}

} // namespace brevane
