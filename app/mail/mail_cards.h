#pragma once

#include "app/mail/email_watcher.h"
#include "core/mail/email_account.h"
#include "core/mail/email_ref.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace brevane {

class ActivityModel;
class SettingsModel;

// Turns what the e-mail watchers report into cards: VIP mail, one standing trouble card per mailbox
// (replaced by the next trouble, retracted on recovery with a short "Email is back"), and a failed
// mark read or archive. Each call names the mailbox as the watcher's copy of it was when the watcher
// was made. Main thread only.
class MailCards
{
public:
    MailCards(ActivityModel &model, SettingsModel &settings);
    Q_DISABLE_COPY_MOVE(MailCards)

    // Whether some program opens "message:" links; without one a card opens the web link instead.
    std::function<bool()> messageLinksOpen = [] { return false; };

    // `mailboxes`: how many mailboxes with an address are configured (more than one names this one).
    void postVIPMail(const EmailAccount &account, qsizetype mailboxes, const QString &sender,
        const QString &text, const std::optional<QString> &link, const std::optional<QString> &messageID,
        const std::optional<EmailRef> &ref);
    void postTrouble(EmailTrouble trouble, const EmailAccount &account);
    void recovered(const EmailAccount &account);
    void postActionProblem(const QString &problem, const EmailAccount &account);
    void dismissTrouble(const QString &accountID);
    // Retracts the trouble cards of every mailbox not in `watched`.
    void keepTroubleOf(const QSet<QString> &watched);

    [[nodiscard]] bool hasTroubleCard(const QString &accountID) const
    {
        return m_troubleCardIDs.contains(accountID);
    }

    [[nodiscard]] static QString troubleText(EmailTrouble trouble, const EmailAccount &account);
    // The link a VIP mail card opens for the open-target setting ("applemail" prefers the mail
    // application's link), or none.
    [[nodiscard]] std::optional<QString> openURL(
        const std::optional<QString> &webLink, const std::optional<QString> &messageID) const;

private:
    ActivityModel &m_model;
    SettingsModel &m_settings;
    QHash<QString, QUuid> m_troubleCardIDs;
};

} // namespace brevane
