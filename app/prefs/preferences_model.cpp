/*
 * Holds the selected pane and builds the pane models from whatever inputs were handed in. Sidebar
 * presses, keyboard moves and requests from the settings all end in setPane(), whose single signal
 * refreshes the selection, its animation flag and the page. Scroll requests take a separate path:
 * a section is stored until the page takes it. Actions outside the window go out as announcements
 * or posted notifications.
 */
#include "app/prefs/preferences_model.h"

#include "app/cards/history_store.h"
#include "app/cards/settings_model.h"
#include "app/prefs/about_pane_model.h"
#include "app/prefs/advanced_pane_model.h"
#include "app/prefs/ai_pane_model.h"
#include "app/prefs/email_vips_pane_model.h"
#include "app/prefs/general_pane_model.h"
#include "app/prefs/panel_pane_model.h"
#include "app/prefs/triage_pane_model.h"
#include "app/prefs/vip_list_model.h"
#include "platform/accessibility/announcer.h"
#include "platform/notifications/notification_center.h"

#include <QFile>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

// Spoken before what is already queued.
constexpr int kHighPriority = 90;

// The existence check needs the ":/" resource path, while QML loads the same file by its "qrc:/"
// URL. A missing file gives an empty string.
QString pageSource(const PrefPaneInfo &info)
{
    const QString name = info.page.toString() + u".qml"_s;
    return QFile::exists(u":/Brevane/"_s + name) ? u"qrc:/Brevane/"_s + name : QString();
}

} // namespace

// Members initialise in declaration order, so m_inputs is filled before m_panel reads the calendar
// from it. GeneralPaneModel receives this object while the members declared after m_general, the
// selected pane among them, are not yet constructed; its constructor may rely on the inputs only.
PreferencesModel::PreferencesModel(Inputs inputs, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
    , m_general(std::make_unique<GeneralPaneModel>(*this))
    , m_panel(std::make_unique<PanelPaneModel>(m_inputs.calendar))
{
    // A pane model is made only when each pointer dereferenced for it is present; otherwise its
    // getter returns null. Pointers passed on undereferenced, such as contacts or history, are not
    // tested.
    if (m_inputs.settings && m_inputs.defaults && m_inputs.clipboard)
        m_triage =
            std::make_unique<TriagePaneModel>(*m_inputs.settings, *m_inputs.defaults, *m_inputs.clipboard);
    if (m_inputs.settings)
        m_connections.push_back(connect(m_inputs.settings, &SettingsModel::requestedPrefsPaneChanged, this,
            &PreferencesModel::applyRequestedPane));
    if (m_inputs.vips)
        m_textVIPs =
            std::make_unique<VIPListModel>(*m_inputs.vips, m_inputs.contacts, m_inputs.contactsQueue);
    if (m_inputs.emailStore && m_inputs.keychain && m_inputs.defaults && m_inputs.settings
        && m_inputs.urlOpener) {
        // Made first because the email VIPs model is given a raw pointer to it. The declaration
        // order in the class matters as well: members are destroyed in reverse, so the model
        // holding the pointer goes before the list it points to.
        m_mailboxes = std::make_unique<MailboxListModel>(*m_inputs.emailStore, *m_inputs.keychain,
            *m_inputs.defaults, *m_inputs.urlOpener, m_inputs.google);
        m_emailVIPs =
            std::make_unique<EmailVIPsPaneModel>(*m_inputs.emailStore, *m_inputs.settings, m_mailboxes.get());
    }
    if (m_inputs.aiStore)
        m_ai = std::make_unique<AIPaneModel>(*m_inputs.aiStore);
    if (m_inputs.keychain && m_inputs.scheduler && m_inputs.urlOpener && m_inputs.clipboard)
        m_advanced = std::make_unique<AdvancedPaneModel>(*m_inputs.keychain, *m_inputs.scheduler,
            *m_inputs.urlOpener, *m_inputs.clipboard, m_inputs.testAgentHook, m_inputs.apiTokenMade);
    m_about = std::make_unique<AboutPaneModel>();
    if (m_inputs.scheduler)
        m_recent = std::make_unique<RecentPaneModel>(*m_inputs.scheduler, m_inputs.history);
}

PreferencesModel::~PreferencesModel()
{
    // A settings change during teardown must not reach applyRequestedPane() while the members are
    // going away.
    for (const QMetaObject::Connection &connection : m_connections)
        disconnect(connection);
}

QString PreferencesModel::paneRawValue() const
{
    return m_pane ? rawValue(*m_pane) : QString();
}

QVariantList PreferencesModel::panes()
{
    QVariantList rows;
    for (PrefPane pane : kAllPrefPanes) {
        const PrefPaneInfo &row = info(pane);
        rows.append(QVariantMap {
            {u"rawValue"_s, row.rawValue.toString()},
            {u"title"_s, row.title.toString()},
            {u"symbol"_s, row.symbol.toString()},
            {u"tint"_s, row.tint.toString()},
            {u"sectionHeader"_s, row.sectionHeader.toString()},
        });
    }
    return rows;
}

QVariantMap PreferencesModel::page() const
{
    // The fallback keeps the header and page filled even when nothing is selected.
    const PrefPaneInfo &shown = info(m_pane.value_or(PrefPane::general));
    return {
        {u"rawValue"_s, shown.rawValue.toString()},
        {u"title"_s, shown.title.toString()},
        {u"subtitle"_s, shown.subtitle.toString()},
        {u"symbol"_s, shown.symbol.toString()},
        {u"tint"_s, shown.tint.toString()},
        {u"ownHeader"_s, shown.ownHeader},
        {u"source"_s, pageSource(shown)},
    };
}

void PreferencesModel::select(const QString &raw)
{
    if (const std::optional<PrefPane> pane = prefPaneFromRawValue(raw))
        setPane(pane, true);
}

void PreferencesModel::moveSelection(int step)
{
    if (const std::optional<PrefPane> target = movedSelection(m_pane, step))
        setPane(target, true);
}

void PreferencesModel::applyRequestedPane()
{
    if (!m_inputs.settings)
        return;
    // A copy of the request, so the name is still there after the settings' own value is cleared
    // below.
    const std::optional<QString> requested = m_inputs.settings->requestedPrefsPane();
    if (!requested)
        return;
    // Cleared before it is read, so that each request is taken exactly once; the
    // clearing's own change signal finds nothing to do.
    m_inputs.settings->setRequestedPrefsPane(std::nullopt);
    // A name that matches no pane leaves the selection alone, yet the request stays consumed.
    if (const std::optional<PrefPane> pane = prefPaneFromRawValue(*requested))
        setPane(pane, false);
}

void PreferencesModel::refreshGoogleState()
{
    if (m_mailboxes)
        m_mailboxes->refreshGoogleState();
}

void PreferencesModel::requestSection(const QString &section)
{
    // The same request again still counts: the page may have been scrolled away since.
    m_requestedSection = section;
    Q_EMIT requestedSectionChanged();
}

QString PreferencesModel::takeRequestedSection()
{
    // The member is emptied before the signal, so a handler that calls back in here gets an empty
    // string and emits nothing, which ends the recursion.
    const QString section = std::exchange(m_requestedSection, QString());
    if (!section.isEmpty())
        Q_EMIT requestedSectionChanged();
    return section;
}

void PreferencesModel::announce(const QString &text) const
{
    if (m_inputs.announcer)
        m_inputs.announcer->announce(text, kHighPriority);
}

void PreferencesModel::previewBatteryCard(const QString &kind) const
{
    if (m_inputs.notifications)
        m_inputs.notifications->post(u"BrevanePreviewBatteryCard"_s, {{u"kind"_s, kind}});
}

void PreferencesModel::openHistoryWindow() const
{
    if (m_inputs.notifications)
        m_inputs.notifications->post(u"BrevaneOpenHistory"_s);
}

// The one place that changes the selection after construction. Both fields are written before the
// signal because pane, paneAnimated and page share it, and a binding must not see the new pane
// with the old flag. Choosing the current pane again returns early: no signal, and the flag still
// describes the last real change.
void PreferencesModel::setPane(std::optional<PrefPane> pane, bool animated)
{
    if (pane == m_pane)
        return;
    m_pane = pane;
    m_paneAnimated = animated;
    Q_EMIT paneChanged();
}

} // namespace brevane
