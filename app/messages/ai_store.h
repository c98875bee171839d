#pragma once

#include "app/base/keychain.h"
#include "app/messages/ai_reply_suggester.h"
#include "core/messages/ai_config.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace brevane {

class UserAlerts;
class NotificationCenter;

// Posted on the store's notification centre after every save of the AI settings.
inline constexpr char kAIChangedNotification[] = "BrevaneAIChanged";
// The secret-store account of the endpoint's API key.
inline constexpr char kAIKeyAccount[] = "ai-api-key";

// The settings of the optional AI reply suggestions: the switch, the base URL
// of an OpenAI-compatible endpoint, the model (in ai.json in the configuration
// folder) and the API key (only in the secret store, bound to the endpoint it
// was entered for, so it is never sent anywhere else). The shell makes one at
// start; Preferences edits the properties and calls save(); card views read
// config() and ask for suggestions. Main thread only; the key is read off the
// main thread at creation, a save stores it synchronously.
class AIStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application shell owns the one AI settings store")
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged FINAL)
    Q_PROPERTY(QString baseURL READ baseURL WRITE setBaseURL NOTIFY baseURLChanged FINAL)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY apiKeyChanged FINAL)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY modelChanged FINAL)
    // Empty when no key is stored.
    Q_PROPERTY(QString keyDestination READ keyDestinationText NOTIFY keyDestinationChanged FINAL)
    Q_PROPERTY(bool keyWithheld READ keyWithheld NOTIFY keyWithheldChanged FINAL)
    // Empty when there is no host.
    Q_PROPERTY(QString endpointHost READ endpointHostText NOTIFY baseURLChanged FINAL)
    Q_PROPERTY(bool endpointRejected READ endpointRejected NOTIFY baseURLChanged FINAL)

public:
    // Loads ai.json at once and asks `keychain` for the key (moving a key left in
    // ai.json by older versions into the secret store once it has answered).
    // Posts its changes on `notifications`; `keychain` outlives the store.
    AIStore(NotificationCenter &notifications, Keychain &keychain, std::weak_ptr<UserAlerts> alerts,
        QObject *parent = nullptr);
    ~AIStore() override;
    Q_DISABLE_COPY_MOVE(AIStore)

    [[nodiscard]] bool enabled() const { return m_enabled; }
    [[nodiscard]] const QString &baseURL() const { return m_baseURL; }
    [[nodiscard]] const QString &apiKey() const { return m_apiKey; }
    [[nodiscard]] const QString &model() const { return m_model; }
    // The destination the stored key is bound to; none when no key is stored.
    [[nodiscard]] const std::optional<QString> &keyDestination() const { return m_keyDestination; }
    [[nodiscard]] QString keyDestinationText() const { return m_keyDestination.value_or(QString()); }
    // The stored key is not used: bound to another endpoint, or unreadable.
    [[nodiscard]] bool keyWithheld() const { return m_keyWithheld; }
    // The keyring has not answered yet for the key (or for storing it).
    [[nodiscard]] bool keyLoading() const { return m_keyLoading; }
    // The key was changed through setApiKey() since the last load or save.
    [[nodiscard]] bool keyEdited() const { return m_keyEdited; }
    // ai.json in the configuration folder.
    [[nodiscard]] const QString &url() const { return m_url; }
    // The centre it posts on, which the card actions beside it post on too.
    [[nodiscard]] NotificationCenter &notifications() const { return m_notifications; }

    void setEnabled(bool enabled);
    void setBaseURL(const QString &baseURL);
    // Every call marks the key as edited, also one with the same text.
    void setApiKey(const QString &apiKey);
    void setModel(const QString &model);

    // Writes ai.json, stores or removes the key, posts "BrevaneAIChanged". True
    // when both the file and the key were handled.
    Q_INVOKABLE bool save();

    // The settings as they stand; the key only when it is bound to the current
    // base URL's endpoint, else empty.
    [[nodiscard]] AIConfig config() const;

    // The host of the base URL as the endpoint rules parse it; none when empty,
    // unparsable or without a host.
    [[nodiscard]] std::optional<QString> endpointHost() const;
    [[nodiscard]] QString endpointHostText() const { return endpointHost().value_or(QString()); }
    // A base URL is typed and the endpoint rules refuse it.
    [[nodiscard]] bool endpointRejected() const;

    // Asks for at most three replies to `text` from `sender` with `config` (see
    // AIReplySuggester::suggest): the completion runs exactly once on the main
    // thread, at once with an empty list when `config` is incomplete, otherwise
    // later with the lines, or an empty list on any failure. A newer request for
    // the same `cardID` drops the older one's answer.
    void suggestReplies(const QString &text, const QString &sender, const AIConfig &config,
        AIReplySuggester::Completion completion, const QUuid &cardID = {});

    void setRequestTimeoutForTesting(std::chrono::milliseconds timeout);

Q_SIGNALS:
    void enabledChanged();
    void baseURLChanged();
    void apiKeyChanged();
    void modelChanged();
    void keyDestinationChanged();
    void keyWithheldChanged();

private:
    void load();
    void keyRead(const Keychain::ReadResult &stored, const QString &legacyKey);
    // Stores the key off the main thread; `stored` runs when it was.
    void storeKeyWhileLoading(const QString &text, std::function<void()> stored);
    // Writes ai.json and posts "BrevaneAIChanged".
    bool writeFile();
    // The store's own assignments, which do not count as edits.
    void assignApiKey(const QString &apiKey);
    void setKeyDestination(const std::optional<QString> &destination);
    void setKeyWithheld(bool withheld);

    bool m_enabled = false;
    QString m_baseURL;
    QString m_apiKey;
    QString m_model;
    bool m_keyEdited = false;
    bool m_loading = false;
    std::optional<QString> m_keyDestination;
    bool m_keyWithheld = false;
    NotificationCenter &m_notifications;
    Keychain &m_keychain;
    std::weak_ptr<UserAlerts> m_alerts;
    bool m_keyLoading = false;
    // Moves on when the keyring's answers still on their way no longer count.
    quint64 m_keyGeneration = 0;
    QString m_url;
    // A key found in ai.json that the secret store has not accepted yet: it is
    // written back into the file until it is stored, replaced or cleared, so a
    // failing secret store never costs the user the key.
    std::optional<QString> m_unmovedLegacyKey;
    AIReplySuggester m_suggester;
};

} // namespace brevane
