#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace brevane {

class ContactsStore;

// A person the user texts most, proposed as a VIP: ranked from one-to-one
// conversations of the Messages database over a recent window.
struct VIPSuggestion
{
    QString handle;
    int messageCount = 0;
    std::optional<QString> name = std::nullopt;
    std::optional<QByteArray> thumbnail = std::nullopt;

    bool operator==(const VIPSuggestion &) const = default;

    // Up to `limit` suggestions over the last `days` days, without the
    // handles of `existing` VIPs; blocks on the database, so never on the
    // main thread. `completion` runs once, on the main thread.
    // With an authorised `contacts` store (may be null), the suggestions get
    // their contacts' names and photos.
    // `phone` are the people the phone's conversations rank (handle and
    // count, most first), ranked after the database's rows with equal counts.
    static void load(int limit, int days, const QStringList &existing, ContactsStore *contacts,
        std::function<void(QList<VIPSuggestion>)> completion, const QList<VIPSuggestion> &phone = {});
    // The ranked rows (handles with an at sign or at least 7 digits), most
    // messages first; `now` is the end of the window.
    [[nodiscard]] static QList<VIPSuggestion> query(int limit, int days, const QDateTime &now);
    // The same suggestions in the same order, named from the first contact
    // whose e-mail address (any letter case) or phone number matches.
    [[nodiscard]] static QList<VIPSuggestion> contactsPass(
        QList<VIPSuggestion> suggestions, ContactsStore &contacts);
};

} // namespace brevane
