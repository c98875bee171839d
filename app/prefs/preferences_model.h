#pragma once

#include "app/cards/focus_filter.h"
#include "app/cards/history_store.h"
#include "app/prefs/about_pane_model.h"
#include "app/prefs/advanced_pane_model.h"
#include "app/prefs/ai_pane_model.h"
#include "app/prefs/email_vips_pane_model.h"
#include "app/prefs/mailbox_list_model.h"
#include "app/prefs/recent_pane_model.h"
#include "app/prefs/vip_list_model.h"
#include "core/api/agent_source.h"
#include "core/api/agent_test_outcome.h"
#include "core/prefs/pref_pane.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brevane {

class AIStore;
class Announcer;
class EmailStore;
class Keychain;
class VIPStore;
class CalendarModel;
class Clipboard;
class ContactsStore;
class UrlOpener;
class DisplayPrefs;
class GeneralPaneModel;
class LoginServices;
class NotificationCenter;
class PanelPaneModel;
class PermissionsModel;
class Scheduler;
class Screens;
class SerialQueue;
class SettingsModel;
class TriagePaneModel;
class UserDefaults;

// The Preferences window's own state and the models its panes edit: the
// selected pane with the sidebar's mouse, keyboard and requested-pane
// navigation, and the state the panes share. The window is made once, so this
// state lives until the application quits; nothing of it is stored.
//
// How a pane joins the window: its row, title, symbol, tint and page name come
// from the pane table (core/prefs/pref_pane.h); its page is the QML file of that
// name in the module (GeneralPane.qml), made with the one required property
// `prefs`, this model. A form pane's root is a SettingsPage, a list pane draws
// its own PaneHeader; both take their header from `page`. A pane whose file is
// not in the module shows its header alone. Shared state a pane needs goes
// here, in the models handed in, or in an object of its own held here.
//
// Made by the prefs feature; main thread only.
class PreferencesModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The prefs feature owns the Preferences state")
    Q_MOC_INCLUDE("app/cards/settings_model.h")
    Q_MOC_INCLUDE("app/surface/display_prefs.h")
    Q_MOC_INCLUDE("app/calendar/calendar_model.h")
    Q_MOC_INCLUDE("app/prefs/general_pane_model.h")
    Q_MOC_INCLUDE("app/prefs/panel_pane_model.h")
    Q_MOC_INCLUDE("app/prefs/triage_pane_model.h")
    Q_MOC_INCLUDE("app/base/permissions_model.h")
    Q_PROPERTY(SettingsModel *settings READ settings CONSTANT FINAL)
    Q_PROPERTY(DisplayPrefs *displayPrefs READ displayPrefs CONSTANT FINAL)
    Q_PROPERTY(CalendarModel *calendar READ calendar CONSTANT FINAL)
    // The update settings (automatic-check flag and last check date).
    Q_PROPERTY(QObject *updater READ updater CONSTANT FINAL)
    // The sidebar rows, in order: rawValue, title, symbol, tint, sectionHeader.
    Q_PROPERTY(QVariantList panes READ panes CONSTANT FINAL)
    // The selected pane's raw value; "" for an empty selection, which shows General.
    Q_PROPERTY(QString pane READ paneRawValue NOTIFY paneChanged FINAL)
    // Whether the last selection change slides the pill (a press or a move) or
    // jumps (a requested pane).
    Q_PROPERTY(bool paneAnimated READ paneAnimated NOTIFY paneChanged FINAL)
    // The page of the selected pane: rawValue, title, subtitle, symbol, tint,
    // ownHeader, and source (the page's URL, "" when the module lacks it).
    Q_PROPERTY(QVariantMap page READ page NOTIFY paneChanged FINAL)
    // The panes' own models (null without the settings they show).
    Q_PROPERTY(GeneralPaneModel *general READ general CONSTANT FINAL)
    Q_PROPERTY(PanelPaneModel *panel READ panel CONSTANT FINAL)
    Q_PROPERTY(TriagePaneModel *triage READ triage CONSTANT FINAL)
    Q_PROPERTY(VIPListModel *textVIPs READ textVIPs CONSTANT FINAL)
    Q_PROPERTY(EmailVIPsPaneModel *emailVIPs READ emailVIPs CONSTANT FINAL)
    Q_PROPERTY(AIPaneModel *ai READ ai CONSTANT FINAL)
    Q_PROPERTY(AdvancedPaneModel *advanced READ advanced CONSTANT FINAL)
    Q_PROPERTY(AboutPaneModel *about READ about CONSTANT FINAL)
    Q_PROPERTY(RecentPaneModel *recent READ recent CONSTANT FINAL)
    Q_PROPERTY(HistoryStore *history READ history CONSTANT FINAL)
    // Whose opener the contacts sheet's no-access page offers; may be null.
    Q_PROPERTY(PermissionsModel *permissions READ permissions CONSTANT FINAL)
    Q_PROPERTY(bool crashReportsAvailable READ crashReportsAvailable CONSTANT FINAL)
    // The section (a section's object name) a request asks the shown page to scroll into view; ""
    // when none waits. The page takes it with takeRequestedSection().
    Q_PROPERTY(QString requestedSection READ requestedSection NOTIFY requestedSectionChanged FINAL)

public:
    // What the shell hands the window. Any pointer may be null in tests that do
    // not need the pane that uses it.
    struct Inputs
    {
        SettingsModel *settings = nullptr;
        UserDefaults *defaults = nullptr;
        DisplayPrefs *displayPrefs = nullptr;
        CalendarModel *calendar = nullptr;
        QObject *updater = nullptr;
        // The updater's user-initiated check.
        std::function<void()> checkForUpdates;
        // Read for the start-up card; may be null (no way to start at login).
        LoginServices *loginServices = nullptr;
        // The shell's switch of starting at login (records the wish, then
        // installs or removes the unit and the autostart entry).
        std::function<void(bool)> setLaunchAtLogin;
        Screens *screens = nullptr;
        Announcer *announcer = nullptr;
        NotificationCenter *notifications = nullptr;
        Scheduler *scheduler = nullptr;
        // Where the Triage and Advanced panes copy their commands and tokens.
        Clipboard *clipboard = nullptr;
        // Where the mailbox cards and the Advanced pane open their pages.
        UrlOpener *urlOpener = nullptr;
        // The Focus filter applied now (the pull of the Focus self-check).
        std::function<std::optional<BrevaneFocusFilter::Applied>()> readFocusFilter;
        // The stores the list panes edit, the card history, and the secrets (the API token).
        VIPStore *vips = nullptr;
        // The address books the Text VIPs pane's contacts sheet lists, and the privacy pages its
        // no-access page opens.
        ContactsStore *contacts = nullptr;
        // Where every read of `contacts` runs (the context's one queue for them).
        SerialQueue *contactsQueue = nullptr;
        PermissionsModel *permissions = nullptr;
        EmailStore *emailStore = nullptr;
        AIStore *aiStore = nullptr;
        HistoryStore *history = nullptr;
        Keychain *keychain = nullptr;
        // The shell's in-app test of an agent's hook; its completion runs once on the main thread.
        std::function<void(AgentSource, std::function<void(const AgentTestOutcome &)>)> testAgentHook;
        // Hands a token the Advanced pane made and stored to the local API.
        std::function<void(const QString &)> apiTokenMade;
        // The browser sign-in with Google and the sign-out, for the mailbox cards.
        GoogleSignInActions google;
        // The build's public page ("" when it names none): the setup guide links to it.
        QString websiteUrl;
        // Whether the build names somewhere to send crash reports: without it the opt-in is not offered.
        bool crashReportsAvailable = false;
    };

    explicit PreferencesModel(Inputs inputs, QObject *parent = nullptr);
    ~PreferencesModel() override;
    Q_DISABLE_COPY_MOVE(PreferencesModel)

    [[nodiscard]] const Inputs &inputs() const { return m_inputs; }
    [[nodiscard]] SettingsModel *settings() const { return m_inputs.settings; }
    [[nodiscard]] DisplayPrefs *displayPrefs() const { return m_inputs.displayPrefs; }
    [[nodiscard]] CalendarModel *calendar() const { return m_inputs.calendar; }
    [[nodiscard]] QObject *updater() const { return m_inputs.updater; }

    [[nodiscard]] GeneralPaneModel *general() const { return m_general.get(); }
    [[nodiscard]] PanelPaneModel *panel() const { return m_panel.get(); }
    [[nodiscard]] TriagePaneModel *triage() const { return m_triage.get(); }
    [[nodiscard]] VIPListModel *textVIPs() const { return m_textVIPs.get(); }
    [[nodiscard]] EmailVIPsPaneModel *emailVIPs() const { return m_emailVIPs.get(); }
    [[nodiscard]] AIPaneModel *ai() const { return m_ai.get(); }
    [[nodiscard]] AdvancedPaneModel *advanced() const { return m_advanced.get(); }
    [[nodiscard]] AboutPaneModel *about() const { return m_about.get(); }
    [[nodiscard]] RecentPaneModel *recent() const { return m_recent.get(); }
    [[nodiscard]] HistoryStore *history() const { return m_inputs.history; }
    [[nodiscard]] PermissionsModel *permissions() const { return m_inputs.permissions; }
    [[nodiscard]] bool crashReportsAvailable() const { return m_inputs.crashReportsAvailable; }

    [[nodiscard]] std::optional<PrefPane> pane() const { return m_pane; }
    [[nodiscard]] QString paneRawValue() const;
    [[nodiscard]] bool paneAnimated() const { return m_paneAnimated; }
    [[nodiscard]] static QVariantList panes();
    [[nodiscard]] QVariantMap page() const;

    // A press on a sidebar row (by raw value; an unknown one changes nothing).
    Q_INVOKABLE void select(const QString &rawValue);
    [[nodiscard]] const QString &requestedSection() const { return m_requestedSection; }
    // Asks the page that shows next (or now) to bring `section` into view.
    void requestSection(const QString &section);
    // The page took the request: answers it and clears it.
    Q_INVOKABLE QString takeRequestedSection();

    // Up (-1) or Down (+1) in the sidebar, clamped, never wrapping.
    Q_INVOKABLE void moveSelection(int step);
    // Consumes the settings' requested pane: clears it first, then selects the
    // pane it names, if any. Also runs on every change of the request.
    Q_INVOKABLE void applyRequestedPane();

    // Google accepted or refused the stored sign-in: the mailbox cards read it again.
    void refreshGoogleState();
    // Speaks `text` to a screen reader at high priority (the Save button's outcome).
    Q_INVOKABLE void announce(const QString &text) const;

    // Asks the shell for a sample battery card of `kind` ("warn", "critical",
    // "full", "health", "hot"): posts "BrevanePreviewBatteryCard" with it.
    Q_INVOKABLE void previewBatteryCard(const QString &kind) const;

    // The Recent pane's button: the history in its own window ("BrevaneOpenHistory"), a way to it
    // on a desktop that shows no tray icon.
    Q_INVOKABLE void openHistoryWindow() const;

Q_SIGNALS:
    void paneChanged();
    void requestedSectionChanged();

private:
    void setPane(std::optional<PrefPane> pane, bool animated);

    Inputs m_inputs;
    std::unique_ptr<GeneralPaneModel> m_general;
    std::unique_ptr<PanelPaneModel> m_panel;
    std::unique_ptr<TriagePaneModel> m_triage;
    std::unique_ptr<VIPListModel> m_textVIPs;
    std::unique_ptr<MailboxListModel> m_mailboxes;
    std::unique_ptr<EmailVIPsPaneModel> m_emailVIPs;
    std::unique_ptr<AIPaneModel> m_ai;
    std::unique_ptr<AdvancedPaneModel> m_advanced;
    std::unique_ptr<AboutPaneModel> m_about;
    std::unique_ptr<RecentPaneModel> m_recent;
    std::optional<PrefPane> m_pane = PrefPane::general;
    QString m_requestedSection;
    bool m_paneAnimated = false;
    std::vector<QMetaObject::Connection> m_connections;
};

} // namespace brevane
