#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace brevane {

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
    static void load(int limit, int days, const QStringList &existing,
        std::function<void(QList<VIPSuggestion>)> completion);
    // The ranked rows (handles with an at sign or at least 7 digits), most
    // messages first; `now` is the end of the window.
    [[nodiscard]] static QList<VIPSuggestion> query(int limit, int days, const QDateTime &now);
};

} // namespace brevane
