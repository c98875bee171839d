#pragma once

#include "core/messages/ai_config.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkReply;

namespace brevane {

// Asks the user's chat-completions endpoint for three short replies to a text
// and hands back the cleaned lines. Owned by the AI store; lives on the main
// thread and is used only there.
//
// The API key travels in the Authorization header, so a redirect is followed
// only within the origin the request went to: a redirect to another scheme,
// host or port ends the request (the key never reaches that server).
//
// A newer request for the same card supersedes an older one still under way:
// the older answer is dropped and its completion gets an empty list at once
// (queued, so before the newer answer can arrive). Requests for different
// cards, or without a card, never affect each other.
class AIReplySuggester : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(const QStringList &suggestions)>;

    explicit AIReplySuggester(QObject *parent = nullptr);
    // Requests still under way end without calling their completions.
    ~AIReplySuggester() override;
    Q_DISABLE_COPY_MOVE(AIReplySuggester)

    // Calls `completion` exactly once with at most three lines, or with an empty
    // list on any failure: at once, before returning, when `config` is not
    // complete or its URL is not usable; otherwise later, from the event loop.
    // `cardID` names the card the suggestions are for; a null id stands alone.
    void suggest(const QString &text, const QString &sender, const AIConfig &config, Completion completion,
        const QUuid &cardID = {});

    // How long a request may go without progress (20 s unless changed).
    void setTimeoutForTesting(std::chrono::milliseconds timeout) { m_timeout = timeout; }

private:
    struct Pending;
    void finish(const std::shared_ptr<Pending> &pending);
    void supersede(const QUuid &cardID);

    QNetworkAccessManager m_network;
    std::chrono::milliseconds m_timeout;
    // Every request under way, and the newest one per card.
    QHash<QNetworkReply *, std::shared_ptr<Pending>> m_inFlight;
    QHash<QUuid, std::shared_ptr<Pending>> m_newestForCard;
};

} // namespace brevane
