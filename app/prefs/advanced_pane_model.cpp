/*
 * Backs the Advanced pane: it fetches or creates the local API's token through the keyring, copies
 * texts to the clipboard, runs agent hook tests and finds the API documentation. Keyring, timer
 * and test answers arrive through callbacks, which check that the model still exists before they
 * touch a member. Token answers are also tied to a generation number that loadAPIToken() and
 * forgetAPIToken() raise, so a late one can't fill a card that has left the screen. The agent rows
 * are not stored but rebuilt from the copied, testing and outcome members whenever they are read.
 */
#include "app/prefs/advanced_pane_model.h"

#include "app/base/keychain.h"
#include "core/api/agent_hook_setup.h"
#include "platform/desktop/clipboard.h"
#include "platform/desktop/url_opener.h"
#include "platform/dispatch/scheduler.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#ifndef BREVANE_API_DOCS_URL
#define BREVANE_API_DOCS_URL ""
#endif
#ifndef BREVANE_API_DOCS_FROM_PROGRAM
#define BREVANE_API_DOCS_FROM_PROGRAM ""
#endif
#ifndef BREVANE_API_DOCS_BUILD_FILE
#define BREVANE_API_DOCS_BUILD_FILE ""
#endif

namespace brevane {

namespace {

// Where the local API's documentation is: the page a build names (https only), else the copy
// installed with the program, else the one written into the build tree for a program run from there.
std::optional<QUrl> apiDocsPage()
{
    // Strict parsing leaves a malformed address invalid instead of repairing it, so the search
    // goes on to the local files, as it does for a plain http address.
    const QUrl url(QStringLiteral(BREVANE_API_DOCS_URL), QUrl::StrictMode);
    if (url.isValid() && url.scheme() == QStringLiteral("https"))
        return url;
    const QString installed =
        QCoreApplication::applicationDirPath() + QStringLiteral("/" BREVANE_API_DOCS_FROM_PROGRAM);
    for (const QString &file : {installed, QStringLiteral(BREVANE_API_DOCS_BUILD_FILE)}) {
        // isFile() turns away folders and missing paths; the canonical path then resolves links
        // and ".." parts before it becomes a URL.
        if (!file.isEmpty() && QFileInfo(file).isFile())
            return QUrl::fromLocalFile(QFileInfo(file).canonicalFilePath());
    }
    return std::nullopt;
}

// Reading and saving must use the same account name, or a stored token would not be found again.
const QString kTokenAccount = QStringLiteral("local-api-token");

// Also refuses a value that parses but belongs to an agent not offered, so copying and testing
// cover just the agents that have a row.
std::optional<AgentSource> offeredSource(const QString &raw)
{
    const std::optional<AgentSource> source = agentSourceFromRawValue(raw);
    if (!source || !offeredAgentSources().contains(*source))
        return std::nullopt;
    return source;
}

} // namespace

const QString AdvancedPaneModel::kTokenUnreadable =
    QStringLiteral("The token can't be read from your keyring right now. Unlock the keyring, then come back "
                   "to this pane.");
const QString AdvancedPaneModel::kTokenNotStored =
    QStringLiteral("Brevane made a new token but couldn't store it in your keyring, so the API can't use it. "
                   "Come back to this pane to try again.");

AdvancedPaneModel::AdvancedPaneModel(Keychain &keychain, Scheduler &scheduler, UrlOpener &urlOpener,
    Clipboard &clipboard, TestAgentHook testAgentHook, std::function<void(const QString &)> tokenMade,
    QObject *parent)
    : QObject(parent)
    , m_keychain(keychain)
    , m_scheduler(scheduler)
    , m_urlOpener(urlOpener)
    , m_clipboard(clipboard)
    , m_testAgentHook(std::move(testAgentHook))
    , m_tokenMade(std::move(tokenMade))
{ }

// Defined here because the header only forward-declares ScheduledWork, and destroying the pointers
// in m_resets needs the full type.
AdvancedPaneModel::~AdvancedPaneModel() = default;

QString AdvancedPaneModel::tokenText() const
{
    // Without a token there are no bullets either. The fixed bullet count keeps the token's real
    // length from showing.
    if (m_apiToken.isEmpty())
        return {};
    return m_apiTokenRevealed ? m_apiToken : QString(kBulletCount, QChar(0x2022));
}

QString AdvancedPaneModel::revealButtonText() const
{
    return m_apiTokenRevealed ? QStringLiteral("Hide") : QStringLiteral("Reveal");
}

QString AdvancedPaneModel::copyButtonText() const
{
    return m_apiTokenCopied ? QStringLiteral("Copied") : QStringLiteral("Copy");
}

// Token and problem are both stored before the one signal, so a listener never reads a new token
// beside an old problem. An unchanged pair sends no signal.
void AdvancedPaneModel::setToken(const QString &token, const QString &problem)
{
    if (token == m_apiToken && problem == m_tokenProblem)
        return;
    m_apiToken = token;
    m_tokenProblem = problem;
    Q_EMIT apiTokenChanged();
}

void AdvancedPaneModel::loadAPIToken()
{
    // If this load is number 1 and the card leaves the screen, forgetAPIToken() makes the number 2
    // and the answer carrying 1 is dropped.
    const quint64 generation = ++m_tokenGeneration;
    const QPointer<AdvancedPaneModel> alive(this);
    m_keychain.read(kTokenAccount, [this, alive, generation](const Keychain::ReadResult &stored) {
        // The order matters: m_tokenGeneration may be read only after `alive` has shown that the
        // model still exists.
        if (!alive || generation != m_tokenGeneration)
            return;
        switch (stored.kind) {
        case Keychain::ReadResult::Kind::found:
            // An item that is present but empty counts as missing and leads to a new token.
            if (!stored.text.isEmpty()) {
                setToken(stored.text, {});
                return;
            }
            break;
        case Keychain::ReadResult::Kind::failed:
            // The item may well be there, and every hook reads it: replacing it would cut them off.
            setToken({}, kTokenUnreadable);
            return;
        case Keychain::ReadResult::Kind::missing:
            break;
        }
        // Reached only for a missing or empty item; the other cases have returned above.
        makeToken(generation);
    });
}

// Creates a token and shows it only after the save succeeds. It carries on the caller's generation
// rather than raising it, so leaving the card during the save still keeps the token off the
// screen.
void AdvancedPaneModel::makeToken(quint64 generation)
{
    const std::optional<QString> token = Keychain::newToken();
    if (!token) {
        setToken({}, kTokenNotStored);
        return;
    }
    const QPointer<AdvancedPaneModel> alive(this);
    m_keychain.save(*token, kTokenAccount, [this, alive, generation, token = *token](bool saved) {
        if (!alive)
            return;
        // Comes before the generation check on purpose: the token is in the keyring even if the
        // card has gone, so the API has to learn of it.
        if (saved && m_tokenMade)
            m_tokenMade(token);
        if (generation != m_tokenGeneration)
            return;
        if (saved)
            setToken(token, {});
        else
            setToken({}, kTokenNotStored);
    });
}

// Raising the generation first makes pending keyring answers stale. Hiding the token here means
// the next showing starts with bullets, and the signal is sent only if something visible changed.
void AdvancedPaneModel::forgetAPIToken()
{
    ++m_tokenGeneration;
    const bool wasRevealed = m_apiTokenRevealed;
    m_apiTokenRevealed = false;
    if (m_apiToken.isEmpty() && m_tokenProblem.isEmpty()) {
        if (wasRevealed)
            Q_EMIT apiTokenChanged();
        return;
    }
    m_apiToken.clear();
    m_tokenProblem.clear();
    Q_EMIT apiTokenChanged();
}

void AdvancedPaneModel::toggleRevealed()
{
    m_apiTokenRevealed = !m_apiTokenRevealed;
    Q_EMIT apiTokenChanged();
}

void AdvancedPaneModel::copyAPIToken()
{
    if (m_apiToken.isEmpty())
        return;
    m_clipboard.setText(m_apiToken);
    if (!m_apiTokenCopied) {
        m_apiTokenCopied = true;
        Q_EMIT apiTokenCopiedChanged();
    }
    const QPointer<AdvancedPaneModel> alive(this);
    // Copies at 0 and 1.5 seconds: the first reset clears "Copied" at 2 seconds, and the second
    // finds the flag already down and does nothing.
    m_resets.push_back(m_scheduler.schedule(kCopiedSeconds, [this, alive] {
        if (!alive || !m_apiTokenCopied)
            return;
        m_apiTokenCopied = false;
        Q_EMIT apiTokenCopiedChanged();
    }));
}

void AdvancedPaneModel::copyAgentSetup(const QString &raw)
{
    const std::optional<AgentSource> source = offeredSource(raw);
    if (!source)
        return;
    m_clipboard.setText(AgentHookSetup::snippet(*source));
    // Only one agent is remembered, so copying another one's setup moves "Copied" to that row at
    // once.
    m_agentCopied = source;
    Q_EMIT agentRowsChanged();
    const QPointer<AdvancedPaneModel> alive(this);
    // Agent A copied at 0 seconds and B at 1: A's reset at 2 sees B and leaves it, and B's own
    // reset clears it at 3.
    m_resets.push_back(m_scheduler.schedule(kCopiedSeconds, [this, alive, copied = *source] {
        // A later copy of another agent keeps its own "Copied" for its full time.
        if (!alive || m_agentCopied != copied)
            return;
        m_agentCopied.reset();
        Q_EMIT agentRowsChanged();
    }));
}

// Runs one test at a time over all agents; a request during a running test is ignored. The buttons
// are enabled again only when the hook calls back.
void AdvancedPaneModel::runAgentTest(const QString &raw)
{
    const std::optional<AgentSource> source = offeredSource(raw);
    if (!source || m_agentTesting || !m_testAgentHook)
        return;
    m_agentTesting = source;
    // The old outcome goes now, so it can't be taken for the result of this run.
    m_agentTestResult.erase(*source);
    Q_EMIT agentRowsChanged();
    const QPointer<AdvancedPaneModel> alive(this);
    // m_agentTesting is set before this call, so a hook that answers immediately still clears it
    // correctly.
    m_testAgentHook(*source, [this, alive, tested = *source](const AgentTestOutcome &outcome) {
        if (!alive)
            return;
        m_agentTesting.reset();
        m_agentTestResult.insert_or_assign(tested, outcome);
        Q_EMIT agentRowsChanged();
    });
}

bool AdvancedPaneModel::apiDocsAvailable()
{
    return apiDocsPage().has_value();
}

void AdvancedPaneModel::openAPIDocs() const
{
    // The page is looked up afresh, so if the local copy has gone since the pane asked, nothing is
    // opened.
    if (const std::optional<QUrl> page = apiDocsPage())
        (void)m_urlOpener.open(*page);
}

// Builds the complete list on each read, in the order of the offered agents, so a change to one
// agent is announced for all rows together.
QVariantList AdvancedPaneModel::agentRows() const
{
    QVariantList rows;
    for (const AgentSource source : offeredAgentSources()) {
        QString status;
        QString statusText;
        // A running test takes precedence over a stored outcome; with neither, both status texts
        // stay empty.
        if (m_agentTesting == source) {
            status = QStringLiteral("testing");
            statusText =
                QStringLiteral("If your keyring asks to be unlocked so that \"secret-tool\" can read "
                               "an item of Brevane, unlock it. Your agent reads the token the same "
                               "way.");
        } else if (const auto found = m_agentTestResult.find(source); found != m_agentTestResult.end()) {
            switch (found->second.kind) {
            case AgentTestOutcome::Kind::shown:
                status = QStringLiteral("shown");
                statusText = QStringLiteral("Worked. The sample card is up.");
                break;
            case AgentTestOutcome::Kind::held:
                status = QStringLiteral("held");
                statusText = QStringLiteral("Worked, and your current mode, ") + found->second.heldBy
                    + QStringLiteral(", held the card. It's in Recent Notifications and shows when that mode "
                                     "ends.");
                break;
            case AgentTestOutcome::Kind::didNotArrive:
                status = QStringLiteral("didNotArrive");
                statusText = QStringLiteral("Nothing arrived. If your keyring asked to be unlocked and you "
                                            "chose Cancel, test again and unlock it.");
                break;
            }
        }
        // During a test each row has testEnabled false, but only the tested agent's button reads
        // "Testing…".
        rows.append(QVariantMap {
            {QStringLiteral("source"), rawValue(source)},
            {QStringLiteral("displayName"), displayName(source)},
            {QStringLiteral("configNote"),
                QStringLiteral("Paste it into ") + configPath(source)
                    + QStringLiteral(
                        ". If that file already has a \"hooks\" section, add these entries to it.")},
            {QStringLiteral("snippet"), AgentHookSetup::snippet(source)},
            {QStringLiteral("copyButtonText"),
                m_agentCopied == source ? QStringLiteral("Copied") : QStringLiteral("Copy setup")},
            {QStringLiteral("testButtonText"),
                m_agentTesting == source ? QStringLiteral("Testing\u2026") : QStringLiteral("Test")},
            {QStringLiteral("testEnabled"), !m_agentTesting.has_value()},
            {QStringLiteral("status"), status},
            {QStringLiteral("statusText"), statusText},
        });
    }
    return rows;
}

} // namespace brevane
