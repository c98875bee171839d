/*
 * Builds the text, link and lifetime of each mail card and hands it to the activity model. Only
 * trouble cards are remembered, by account id in one hash: posting a trouble replaces the entry,
 * while recovery, dismissal and the pruning of unwatched mailboxes remove it. They all retract a
 * card through dismissTrouble(), which keeps the hash and the model in step. VIP mail and action
 * problems are posted and then forgotten here.
 */
#include "app/mail/mail_cards.h"

#include "app/cards/activity_model.h"
#include "app/cards/settings_model.h"
#include "core/mail/imap_parse_headers.h"
#include "platform/logging/logging.h"

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

const QString kMailWarningSymbol = u"exclamationmark.triangle.fill"_s;
const QString kMailEnvelopeSymbol = u"envelope.fill"_s;
const QString kMailOthersUnaffected = u" Your texts, and any other mailboxes, are unaffected."_s;

// Strips spaces and tabs only; a line break at either end stays. For a space, a tab, "Work" and a
// space (length 7), start stops at 2 and end at 6, so mid(2, 4) gives "Work". With nothing but
// blanks, start meets end and the result is empty.
QString trimmedOfSpacesAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text.at(start) == u' ' || text.at(start) == u'\t'))
        ++start;
    while (end > start && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(start, end - start);
}

} // namespace

MailCards::MailCards(ActivityModel &model, SettingsModel &settings)
    : m_model(model)
    , m_settings(settings)
{ }

QString MailCards::troubleText(EmailTrouble trouble, const EmailAccount &account)
{
    const QString name = account.displayName();
    switch (trouble) {
    case EmailTrouble::authRejected:
        // Both conditions must hold: an OAuth account of another provider gets the app password
        // text below.
        if (account.usesOAuth && account.provider == EmailProvider::gmail)
            return u"Google sign-in expired for "_s + name
                + u". Open Brevane Preferences (tray icon › Brevane Preferences) › Email VIPs and sign in again."_s
                + kMailOthersUnaffected;
        return u"The mail server rejected the saved app password for "_s + name
            + u". Open Brevane Preferences (tray icon › Brevane Preferences) › Email VIPs and enter a new one."_s
            + kMailOthersUnaffected;
    case EmailTrouble::unreachable:
        return u"No answer from the mail server for "_s + name + u". Brevane keeps retrying."_s
            + kMailOthersUnaffected;
    case EmailTrouble::serverChanged:
        return u"The saved password for "_s + name
            + u" was entered for a different mail server than Brevane's settings now name, so Brevane won't "
              u"send "
              "it there. If you changed the server, enter the password again in Brevane Preferences › Email VIPs."_s;
    case EmailTrouble::keychainDenied:
        return u"The keyring wouldn't give Brevane the saved password for "_s + name
            + u", so this mailbox isn't being checked. Enter the password again in Brevane Preferences › Email VIPs."_s;
    case EmailTrouble::noServer:
        return name
            + u" has no mail server set, so Brevane isn't checking it. Add the IMAP server in Brevane "
              u"Preferences › "
              "Email VIPs."_s;
    }
    // Reached only by a value that matches no case; the card would then have an empty message.
    return {};
}

// The setting only picks the order: with both links present "applemail" takes the app link and any
// other value the web link, and with one present that one is taken. With neither, the result is
// none.
std::optional<QString> MailCards::openURL(
    const std::optional<QString> &webLink, const std::optional<QString> &messageID) const
{
    const std::optional<QString> appLink = messageID ? IMAPParse::appleMailLink(*messageID) : std::nullopt;
    const bool preferApp = m_settings.emailOpenTarget() == u"applemail"_s;
    const std::optional<QString> chosen =
        preferApp ? (appLink ? appLink : webLink) : (webLink ? webLink : appLink);
    // Only the app link depends on a program here, so messageLinksOpen() is asked only when that
    // link was chosen; a differing web link returns at once.
    if (!chosen || chosen != appLink || messageLinksOpen())
        return chosen;
    // No program here opens the mail application's links: the web link, or nothing.
    if (webLink)
        return webLink;
    qCInfo(lcMail,
        "Brevane email: no program opens message: links and the mail has no web link; the card "
        "opens nothing");
    return std::nullopt;
}

void MailCards::postVIPMail(const EmailAccount &account, qsizetype mailboxes, const QString &sender,
    const QString &text, const std::optional<QString> &link, const std::optional<QString> &messageID,
    const std::optional<EmailRef> &ref)
{
    std::optional<QString> via;
    // The card names its mailbox only when there are several to tell apart, and a name of blanks
    // alone gives no label rather than an empty one.
    if (mailboxes > 1) {
        const QString name = trimmedOfSpacesAndTabs(account.displayName());
        if (!name.isEmpty())
            via = name;
    }
    m_model.post(ActivityItem {.title = sender,
        .message = text,
        .symbol = kMailEnvelopeSymbol,
        .duration = 0,
        .persistent = true,
        .openURL = openURL(link, messageID),
        .emailRef = ref,
        .viaLabel = via,
        .holdPolicy = HoldPolicy::vip,
        .emphasized = true,
        .sound = CardSound::vip});
}

void MailCards::postTrouble(EmailTrouble trouble, const EmailAccount &account)
{
    const QString message = troubleText(trouble, account);
    // Must come before the insert below: that would overwrite the old id, and the earlier card,
    // being persistent, would stay up with nothing here able to retract it.
    dismissTrouble(account.id);
    const ActivityItem card {.title = u"Email VIPs are paused"_s,
        .message = message,
        .symbol = kMailWarningSymbol,
        .duration = 0,
        .persistent = true,
        .holdPolicy = HoldPolicy::never};
    // The id is taken from the item before it is posted, so later dismissals rely on the model
    // knowing the card by this same id.
    m_troubleCardIDs.insert(account.id, card.id);
    m_model.post(card);
}

void MailCards::recovered(const EmailAccount &account)
{
    // A mailbox without a standing trouble card recovers silently. Since the entry is removed
    // below, a second call in a row announces nothing.
    if (!m_troubleCardIDs.contains(account.id))
        return;
    dismissTrouble(account.id);
    m_model.post(ActivityItem {.title = u"Email is back"_s,
        .message = u"Brevane reconnected to "_s + account.displayName() + u'.',
        .symbol = kMailEnvelopeSymbol,
        .duration = 5,
        .holdPolicy = HoldPolicy::never});
}

// The id is not kept, so neither recovery nor keepTroubleOf() retracts this card; it carries a
// duration of 8 instead of being persistent.
void MailCards::postActionProblem(const QString &problem, const EmailAccount &account)
{
    m_model.post(ActivityItem {.title = u"That didn't finish"_s,
        .message = problem + u" ("_s + account.displayName() + u')',
        .symbol = kMailWarningSymbol,
        .duration = 8,
        .holdPolicy = HoldPolicy::never,
        .emphasized = true,
        .emphasisTint = CardFlash::orange});
}

// Does nothing for an account without a card, which lets postTrouble() call it unconditionally.
void MailCards::dismissTrouble(const QString &accountID)
{
    if (const auto found = m_troubleCardIDs.constFind(accountID); found != m_troubleCardIDs.cend())
        m_model.dismiss(found.value());
    m_troubleCardIDs.remove(accountID);
}

void MailCards::keepTroubleOf(const QSet<QString> &watched)
{
    // keys() returns a separate list, so dismissTrouble() can remove entries from the hash during
    // the loop. With cards for A and B and only A watched, B's goes; an empty set retracts them
    // all.
    const QList<QString> accounts = m_troubleCardIDs.keys();
    for (const QString &accountID : accounts) {
        if (!watched.contains(accountID))
            dismissTrouble(accountID);
    }
}

} // namespace brevane
