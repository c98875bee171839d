#pragma once

#include "platform/tray/status_tray.h"

#include <QIcon>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

namespace brevane {

// A tray that keeps what the application shows, for tests to read and to choose menu lines from.
class FakeStatusTray final : public StatusTray
{
public:
    struct Shown
    {
        QList<StatusMenuEntry> menu;
        bool hasIcon = false;
        // How many times an icon was handed over (each redraws the tray's).
        int iconsSet = 0;
        QString description;
        QString title;
        QString toolTip;
        std::function<void()> activated;
    };

    class Item final : public StatusItem
    {
    public:
        explicit Item(FakeStatusTray &tray)
            : m_tray(tray)
        {
            m_tray.m_current = &m_shown;
            ++m_tray.m_made;
        }
        ~Item() override
        {
            if (m_tray.m_current == &m_shown)
                m_tray.m_current = nullptr;
        }
        Q_DISABLE_COPY_MOVE(Item)

        void setMenu(const QList<StatusMenuEntry> &entries) override { m_shown.menu = entries; }
        void setEntryTitle(int index, const QString &title) override { m_shown.menu[index].title = title; }
        void setEntryVisible(int index, bool visible) override { m_shown.menu[index].visible = visible; }
        void setIcon(const QIcon &icon, const QString &description) override
        {
            m_shown.hasIcon = !icon.isNull();
            ++m_shown.iconsSet;
            m_shown.description = description;
        }
        void setTitle(const QString &title) override { m_shown.title = title; }
        void setToolTip(const QString &toolTip) override { m_shown.toolTip = toolTip; }
        void setActivated(std::function<void()> run) override { m_shown.activated = std::move(run); }

    private:
        FakeStatusTray &m_tray;
        Shown m_shown;
    };

    std::unique_ptr<StatusItem> makeItem() override { return std::make_unique<Item>(*this); }
    bool hostAvailable() const override { return m_hostAvailable; }
    void setHostAvailable(bool available) { m_hostAvailable = available; }

    // The live item's state, or null when there is none.
    [[nodiscard]] const Shown *current() const { return m_current; }
    // How many items were ever made.
    [[nodiscard]] int made() const { return m_made; }
    // Chooses the menu line titled `title`; false when there is none or it does nothing.
    bool choose(const QString &title) const
    {
        if (!m_current)
            return false;
        for (const StatusMenuEntry &entry : m_current->menu) {
            if (!entry.separator && entry.title == title && entry.triggered && entry.enabled
                && entry.visible) {
                entry.triggered();
                return true;
            }
        }
        return false;
    }

private:
    Shown *m_current = nullptr;
    int m_made = 0;
    bool m_hostAvailable = true;
};

} // namespace brevane
