/*
 * Gathers what the pane shows from the e-mail store and the settings and passes its actions back
 * to them. Adding a mailbox and saving go to the store, while the open-in choice goes straight to
 * the settings and doesn't wait for save(). Notes and visibility are worked out on each read, and
 * the two connected signals make bindings read them again.
 */
#include "app/prefs/email_vips_pane_model.h"

#include "app/cards/settings_model.h"
#include "app/mail/email_store.h"
#include "app/prefs/mailbox_list_model.h"

#include <QPointer>

#include <algorithm>

namespace brevane {

namespace {

// The stored values of the open-in picker, in the picker's order.
const QStringList kOpenTargets = {QStringLiteral("gmail"), QStringLiteral("applemail")};

} // namespace

const QString EmailVIPsPaneModel::kEmptyNote = QStringLiteral(
    "No mailboxes yet. Add one and Brevane will watch it for VIP senders and verification codes.");
// A mail application opens a card's message only where a program here takes message: links; a card
// without that link and without a web link has no open button.
const QString EmailVIPsPaneModel::kPickerNote = QStringLiteral(
    "Mail app needs a mail app here that opens message: links, with the account set up in it; "
    "without one, cards open Gmail on the web. Other mailboxes' cards open only in such an app.");
const QString EmailVIPsPaneModel::kMailAppNote = QStringLiteral(
    "Email cards open in your mail app when it opens message: links, so the account needs to be "
    "set up there. Without such an app, a card has no Open button.");

EmailVIPsPaneModel::EmailVIPsPaneModel(
    EmailStore &store, SettingsModel &settings, MailboxListModel *mailboxes, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_settings(settings)
    , m_mailboxes(mailboxes)
    , m_senders(store)
{
    connect(&m_store, &EmailStore::accountsChanged, this, &EmailVIPsPaneModel::accountsChanged);
    connect(&m_settings, &SettingsModel::emailOpenTargetChanged, this,
        &EmailVIPsPaneModel::openTargetIndexChanged);
}

bool EmailVIPsPaneModel::emptyNoteVisible() const
{
    return m_store.accounts().isEmpty();
}

bool EmailVIPsPaneModel::openInPickerVisible() const
{
    // One Gmail account among several is enough; with no accounts this is false.
    return std::any_of(m_store.accounts().cbegin(), m_store.accounts().cend(),
        [](const EmailAccount &account) { return account.provider == EmailProvider::gmail; });
}

QString EmailVIPsPaneModel::openInNote() const
{
    return openInPickerVisible() ? kPickerNote : kMailAppNote;
}

QStringList EmailVIPsPaneModel::openTargetTitles()
{
    // The titles pair with kOpenTargets by position, so both lists must keep the same order: index
    // 1 is shown as "Mail app" and stored as "applemail".
    return {QStringLiteral("Gmail (web)"), QStringLiteral("Mail app")};
}

int EmailVIPsPaneModel::openTargetIndex() const
{
    return static_cast<int>(kOpenTargets.indexOf(m_settings.emailOpenTarget()));
}

void EmailVIPsPaneModel::setOpenTargetIndex(int index)
{
    // An index outside the list, such as the -1 of a picker with nothing chosen, leaves the
    // setting alone.
    if (index >= 0 && index < kOpenTargets.size())
        m_settings.setEmailOpenTarget(kOpenTargets.at(index));
}

void EmailVIPsPaneModel::addMailbox()
{
    (void)m_store.addAccount();
}

void EmailVIPsPaneModel::save()
{
    // The answer can come after the pane is gone, so the callback holds a guarded pointer and
    // drops the outcome then.
    m_store.save([self = QPointer<EmailVIPsPaneModel>(this)](bool ok) {
        if (self)
            Q_EMIT self->saveFinished(ok);
    });
}

} // namespace brevane
