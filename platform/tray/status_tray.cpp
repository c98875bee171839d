#include "platform/tray/status_tray.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>

#include <vector>

namespace brevane {

StatusItem::~StatusItem() = default;
StatusTray::~StatusTray() = default;

namespace {

class QtStatusItem final : public StatusItem
{
public:
    QtStatusItem()
    {
        m_icon.setContextMenu(&m_menu);
        m_icon.show();
    }
    ~QtStatusItem() override
    {
        m_icon.hide();
        m_icon.setContextMenu(nullptr);
    }
    Q_DISABLE_COPY_MOVE(QtStatusItem)

    void setMenu(const QList<StatusMenuEntry> &entries) override
    {
        m_menu.clear();
        m_actions.clear();
        for (const StatusMenuEntry &entry : entries) {
            QAction *action = entry.separator ? m_menu.addSeparator() : m_menu.addAction(entry.title);
            if (!entry.shortcut.isEmpty())
                action->setShortcut(QKeySequence(entry.shortcut));
            action->setEnabled(entry.enabled);
            action->setVisible(entry.visible);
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
    }
    void setTitle(const QString &title) override
    {
        // A tray shows icons only: the title stands in as the tooltip until an icon exists.
        if (m_icon.toolTip().isEmpty())
            m_icon.setToolTip(title);
    }
    void setToolTip(const QString &toolTip) override { m_icon.setToolTip(toolTip); }

private:
    QAction *at(int index) const
    {
        return index >= 0 && std::size_t(index) < m_actions.size() ? m_actions[std::size_t(index)] : nullptr;
    }

    QMenu m_menu;
    QSystemTrayIcon m_icon;
    std::vector<QAction *> m_actions;
};

class QtStatusTray final : public StatusTray
{
public:
    std::unique_ptr<StatusItem> makeItem() override { return std::make_unique<QtStatusItem>(); }
};

} // namespace

std::unique_ptr<StatusTray> makeSystemStatusTray()
{
    return std::make_unique<QtStatusTray>();
}

} // namespace brevane
