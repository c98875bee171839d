#pragma once

#include "core/api/agent_source.h"
#include "core/api/agent_test_outcome.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace brevane {

class Clipboard;
class Keychain;
class Scheduler;
class ScheduledWork;
class UrlOpener;

// What the Advanced pane of Preferences shows and does: the local API's token (loaded while its card
// is on screen, revealed, copied), the hook setup of each offered coding agent with its copy button and
// its one-click test. Made by the Preferences window and kept as long as it is, so test outcomes
// survive leaving the pane; main thread only.
//
// The token row never shows a token the API does not hold: a new token is made only when the item is
// missing, and shown only once the keyring has stored it (the server is told to take it); a token that
// cannot be read (a locked keyring) is not replaced, and the row says why nothing shows.
class AdvancedPaneModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Preferences window makes the Advanced pane's model")
    Q_PROPERTY(QString apiToken READ apiToken NOTIFY apiTokenChanged FINAL)
    Q_PROPERTY(bool apiTokenRevealed READ apiTokenRevealed NOTIFY apiTokenChanged FINAL)
    // The token while revealed, 24 bullets otherwise; empty while there is no token to show.
    Q_PROPERTY(QString tokenText READ tokenText NOTIFY apiTokenChanged FINAL)
    Q_PROPERTY(QString revealButtonText READ revealButtonText NOTIFY apiTokenChanged FINAL)
    Q_PROPERTY(bool apiTokenCopied READ apiTokenCopied NOTIFY apiTokenCopiedChanged FINAL)
    Q_PROPERTY(QString copyButtonText READ copyButtonText NOTIFY apiTokenCopiedChanged FINAL)
    // Why no token shows (unreadable, or a new one that could not be stored); empty otherwise.
    Q_PROPERTY(QString tokenProblem READ tokenProblem NOTIFY apiTokenChanged FINAL)
    // One map per offered agent: source, displayName, configNote, snippet, copyButtonText,
    // testButtonText, testEnabled, status ("", "testing", "shown", "held", "didNotArrive"), statusText.
    Q_PROPERTY(QVariantList agentRows READ agentRows NOTIFY agentRowsChanged FINAL)
    // Whether this build names a page with the local API's documentation.
    Q_PROPERTY(bool apiDocsAvailable READ apiDocsAvailable CONSTANT FINAL)

public:
    using TestAgentHook = std::function<void(AgentSource, std::function<void(const AgentTestOutcome &)>)>;

    static constexpr double kCopiedSeconds = 2.0;
    static constexpr int kBulletCount = 24;

    // `testAgentHook` runs a hook test in the shell; `tokenMade` hands a newly stored token to the
    // local API. Both may be empty (the pane then tests nothing and tells nobody).
    AdvancedPaneModel(Keychain &keychain, Scheduler &scheduler, UrlOpener &urlOpener, Clipboard &clipboard,
        TestAgentHook testAgentHook, std::function<void(const QString &)> tokenMade,
        QObject *parent = nullptr);
    ~AdvancedPaneModel() override;
    Q_DISABLE_COPY_MOVE(AdvancedPaneModel)

    [[nodiscard]] const QString &apiToken() const { return m_apiToken; }
    [[nodiscard]] bool apiTokenRevealed() const { return m_apiTokenRevealed; }
    [[nodiscard]] QString tokenText() const;
    [[nodiscard]] QString revealButtonText() const;
    [[nodiscard]] bool apiTokenCopied() const { return m_apiTokenCopied; }
    [[nodiscard]] QString copyButtonText() const;
    [[nodiscard]] const QString &tokenProblem() const { return m_tokenProblem; }
    [[nodiscard]] QVariantList agentRows() const;

    // The Local API card came on screen / left it.
    Q_INVOKABLE void loadAPIToken();
    Q_INVOKABLE void forgetAPIToken();
    Q_INVOKABLE void toggleRevealed();
    Q_INVOKABLE void copyAPIToken();
    // `source` is an agent's raw value ("claude-code").
    Q_INVOKABLE void copyAgentSetup(const QString &source);
    Q_INVOKABLE void runAgentTest(const QString &source);
    // Opens the API documentation in the default browser.
    Q_INVOKABLE void openAPIDocs() const;
    [[nodiscard]] static bool apiDocsAvailable();

    // The texts of the token row's problems.
    static const QString kTokenUnreadable;
    static const QString kTokenNotStored;

Q_SIGNALS:
    void apiTokenChanged();
    void apiTokenCopiedChanged();
    void agentRowsChanged();

private:
    void setToken(const QString &token, const QString &problem);
    void makeToken(quint64 generation);

    Keychain &m_keychain;
    Scheduler &m_scheduler;
    UrlOpener &m_urlOpener;
    Clipboard &m_clipboard;
    TestAgentHook m_testAgentHook;
    std::function<void(const QString &)> m_tokenMade;
    QString m_apiToken;
    QString m_tokenProblem;
    bool m_apiTokenRevealed = false;
    bool m_apiTokenCopied = false;
    // Answers of the keyring for an earlier showing of the card are dropped.
    quint64 m_tokenGeneration = 0;
    std::optional<AgentSource> m_agentCopied;
    std::optional<AgentSource> m_agentTesting;
    std::map<AgentSource, AgentTestOutcome> m_agentTestResult;
    // Every copy has its own reset, never cancelled by a later copy.
    std::vector<std::unique_ptr<ScheduledWork>> m_resets;
};

} // namespace brevane
