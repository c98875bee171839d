#pragma once

#include <QIcon>
#include <QString>

#include <functional>
#include <memory>

namespace brevane {

class SettingsModel;
class StatusItem;
class StatusTray;
class UserDefaults;

// The status item in the desktop's tray: an icon that says which triage mode is in force and which
// Focus set it, and the menu that opens the history, Preferences, the setup guide and the Focus help,
// checks for updates and quits. A left click on the icon opens Preferences, as a tray item's
// primary action does on Linux desktops. Main thread.
class StatusMenu
{
public:
    // What the menu's lines do.
    struct Actions
    {
        std::function<void()> openFocusSettings;
        std::function<void()> openHistory;
        std::function<void()> openPreferences;
        std::function<void()> showOnboarding;
        std::function<void()> checkForUpdates;
        std::function<void()> quit;
    };

    // The lines of the menu, by index.
    enum Line {
        focusLine = 0,
        focusSetupLine = 1,
        focusSettingsLine = 6,
        versionLine = 9,
        lineCount = 11,
    };

    static constexpr char kHasUsedFocusFilterKey[] = "hasUsedFocusFilter";

    StatusMenu(
        StatusTray &tray, SettingsModel &settings, UserDefaults &defaults, Actions actions, QString version);
    ~StatusMenu();
    Q_DISABLE_COPY_MOVE(StatusMenu)

    // Drops any item and makes a new one with a fresh menu, unless the icon setting is "hidden".
    void rebuild();
    // The menu's first lines, the icon and the tooltip, from the settings as they are now.
    void refresh();

    [[nodiscard]] bool hasItem() const { return m_item != nullptr; }

    // `symbol` drawn from the icon font; null when the font or the symbol is missing. Trays are
    // dark on some desktops and light on others, and a pixmap icon cannot learn which: the glyph is
    // light inside a dark outline, so that it reads on both.
    [[nodiscard]] static QIcon drawSymbol(const QString &symbol);
    // The application's own icon from the icon theme ("brevane", installed with the desktop
    // entry); null when the theme has none.
    [[nodiscard]] static QIcon applicationIcon();

private:
    void setUp();
    // The focus line, the setup line, the image and the tooltip, as the settings say now.
    void apply(bool fresh);
    // The icon for the settings now and its description; a null icon when none can be drawn.
    [[nodiscard]] std::pair<QIcon, QString> statusImage() const;

    StatusTray &m_tray;
    SettingsModel &m_settings;
    UserDefaults &m_defaults;
    Actions m_actions;
    QString m_version;
    std::unique_ptr<StatusItem> m_item;
};

} // namespace brevane
