/*
 * Ranks the handles of recent conversations by message count and turns them into named proposals.
 * load() drives the chain on the calling thread: query() reads the database, the phone's rows are
 * merged in, the list is sorted, stripped of existing VIPs and cut, contactsPass() adds names, and
 * the result is posted to the main queue. A database that can't be opened or a failed contact read
 * leaves the list shorter or unnamed but doesn't stop the chain. Nothing is kept between calls.
 */
#include "app/messages/vip_suggestion.h"

#include "core/cards/vip_matcher.h"
#include "platform/contacts/contacts_store.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/logging.h"
#include "platform/paths/paths.h"
#include "platform/sqlite/sqlite_database.h"

#include <QHash>

#include <cmath>

namespace brevane {
namespace {

// Grouping is by the handle's text, not its ROWID, so several handle rows with the same id add up
// to one count.
constexpr char kRanking[] = "SELECT h.id, COUNT(*) AS n\n"
                            "FROM message m\n"
                            "JOIN chat_message_join cmj ON cmj.message_id = m.ROWID\n"
                            "JOIN chat c ON c.ROWID = cmj.chat_id AND c.style = 45\n"
                            "JOIN handle h ON h.ROWID = m.handle_id\n"
                            "WHERE m.date > ?\n"
                            "GROUP BY h.id\n"
                            "ORDER BY n DESC\n"
                            "LIMIT ?;";

// Short codes and alphanumeric senders are no people.
bool qualifies(const QString &handle)
{
    // An address passes at once, since it may hold no digits at all.
    if (handle.contains(QLatin1Char('@')))
        return true;
    int numbers = 0;
    for (const QChar c : handle)
        numbers += c.isNumber() ? 1 : 0;
    // "12345" has 5 digits and is dropped; "+1 555 0100" has 8 and stays, as the signs and spaces
    // aren't counted.
    return numbers >= 7;
}

} // namespace

QList<VIPSuggestion> VIPSuggestion::query(int limit, int days, const QDateTime &now)
{
    SqliteDatabase db = SqliteDatabase::openReadOnly(Paths::messagesDatabase());
    if (!db.isOpen())
        return {};
    // Nanoseconds since 2001-01-01 UTC, truncated toward zero.
    const double seconds = double(now.toMSecsSinceEpoch()) / 1000.0 - double(days) * 86400.0 - 978307200.0;
    // With `now` at 2001-01-03 00:00 UTC and one day, 86400 seconds remain, giving a cutoff of
    // 86400000000000.
    const qint64 cutoff = qint64(std::trunc(seconds * 1e9));
    SqliteStatement ranking = db.prepare(QString::fromUtf8(kRanking));
    if (!ranking.isValid()) {
        qCWarning(lcMessages, "Brevane: VIP suggestion query failed to prepare");
        return {};
    }
    QList<VIPSuggestion> rows;
    // A failed bind yields an empty list. Rows that don't qualify have already used up part of the
    // LIMIT, so fewer than `limit` can come back.
    if (ranking.bindInt64(1, cutoff) && ranking.bindInt64(2, qint64(limit))) {
        while (ranking.step() == SqliteStatement::Step::row) {
            const std::optional<QString> handle = ranking.columnText(0);
            if (!handle || !qualifies(*handle))
                continue;
            rows.append({*handle, int(ranking.columnInt64(1).value_or(0))});
        }
    }
    qCInfo(lcMessages, "Brevane: VIP suggestions ranked %lld handle(s) from the last %d days",
        static_cast<long long>(rows.size()), days);
    return rows;
}

QList<VIPSuggestion> VIPSuggestion::contactsPass(QList<VIPSuggestion> suggestions, ContactsStore &contacts)
{
    if (suggestions.isEmpty())
        return suggestions;
    ContactsStore::Result read = contacts.contacts();
    if (read.error) {
        qCWarning(lcMessages, "Brevane: VIP suggestion Contacts pass failed: %s",
            qUtf8Printable(read.error->description));
        return suggestions;
    }
    struct Person
    {
        QString name;
        std::optional<QByteArray> thumbnail;
    };
    // Phone numbers are compared pairwise by the matcher, so they stay in a list in contact order;
    // addresses need only a lowercased key.
    QList<std::pair<QString, Person>> phones;
    QHash<QString, Person> emails;
    for (const StoreContact &contact : std::as_const(read.contacts)) {
        // A nameless contact is passed over so that a later, named one with the same number can
        // still match.
        if (contact.name.isEmpty())
            continue;
        const Person person {contact.name, contact.thumbnail};
        for (const QString &phone : contact.phones)
            phones.append({phone, person});
        for (const QString &email : contact.emails) {
            // The first contact with an address keeps it.
            const QString key = email.toLower();
            if (!emails.contains(key))
                emails.insert(key, person);
        }
    }
    for (VIPSuggestion &suggestion : suggestions) {
        // Points into `phones` or `emails`, which must not change during this loop.
        const Person *found = nullptr;
        if (suggestion.handle.contains(QLatin1Char('@'))) {
            const auto hit = emails.constFind(suggestion.handle.toLower());
            found = hit == emails.constEnd() ? nullptr : &*hit;
        } else {
            for (const auto &[number, person] : std::as_const(phones)) {
                if (VIPMatcher::matches(suggestion.handle, number)) {
                    found = &person;
                    break;
                }
            }
        }
        if (found) {
            suggestion.name = found->name;
            suggestion.thumbnail = found->thumbnail;
        }
    }
    return suggestions;
}

void VIPSuggestion::load(int limit, int days, const QStringList &existing, ContactsStore *contacts,
    std::function<void(QList<VIPSuggestion>)> completion, const QList<VIPSuggestion> &phone)
{
    // Asks for a surplus because the merge and the VIP filter below remove rows: a limit of 5
    // reads up to 15.
    QList<VIPSuggestion> rows = query(limit * 3, days, QDateTime::currentDateTimeUtc());
    for (const VIPSuggestion &person : phone) {
        if (!qualifies(person.handle))
            continue;
        // One person texted in both places counts once, with both counts.
        const auto same = std::find_if(rows.begin(), rows.end(),
            [&](const VIPSuggestion &row) { return VIPMatcher::matches(row.handle, person.handle); });
        // Must come before the sort: 40 messages here and 25 on the phone make 65, which can move
        // the row up.
        if (same != rows.end())
            same->messageCount += person.messageCount;
        else
            rows.append(person);
    }
    std::stable_sort(rows.begin(), rows.end(),
        [](const VIPSuggestion &a, const VIPSuggestion &b) { return a.messageCount > b.messageCount; });
    // Runs before the cut, so existing VIPs don't take places from new people.
    rows.removeIf([&](const VIPSuggestion &row) {
        for (const QString &vip : existing) {
            if (VIPMatcher::matches(row.handle, vip))
                return true;
        }
        return false;
    });
    // A negative limit means no limit to SQLite, so the rows it let through are all dropped here.
    if (rows.size() > limit)
        rows.resize(std::max(limit, 0));
    // Never a prompt from here: only a store that already answers is read.
    if (contacts && contacts->access() == ContactsAccess::authorized)
        rows = contactsPass(std::move(rows), *contacts);
    MainQueue::async([completion = std::move(completion), rows = std::move(rows)] { completion(rows); });
}

} // namespace brevane
