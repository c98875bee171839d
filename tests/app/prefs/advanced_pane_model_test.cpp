/*
 * Tests the model behind the local API token card and the agent row. The fixture builds the model
 * over a fake secret store, a manual clock and a recording clipboard, and gives it two callbacks:
 * one notes each requested agent test, the other each token passed on for the server. Nothing
 * finishes by itself: a test waits for the token to load, advances the scheduler to end a "Copied"
 * label, or calls the kept callback to finish an agent test.
 */
#include "app/base/keychain.h"
#include "app/prefs/advanced_pane_model.h"
#include "core/api/agent_hook_setup.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/recording_clipboard.h"
#include "tests/fakes/recording_url_opener.h"

#include <QVariantMap>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QString kAccount = u"local-api-token"_s;
const QString kStored = u"Lk7r_2bW-qN9xP4sT1vC8mD3eF6gH0jK5nM2sR9uY4w"_s;

class AdvancedPaneModelTest : public ::testing::Test
{
protected:
    // Built on first use and kept until m_pane is reset. The token test relies on this to get a
    // new model for each case while the keychain, store and clipboard stay the same.
    AdvancedPaneModel &pane()
    {
        if (!m_pane)
            m_pane = std::make_unique<AdvancedPaneModel>(
                m_keychain, m_scheduler, m_browser, m_clipboard,
                [this](AgentSource source, std::function<void(const AgentTestOutcome &)> done) {
                    m_tested.append(source);
                    // The completion is kept instead of called, so a test can look at the row
                    // while the agent test is still running and then choose its outcome.
                    m_pendingTest = std::move(done);
                },
                [this](const QString &token) { m_serverTokens.append(token); });
        return *m_pane;
    }

    void showLocalAPICard()
    {
        // Loading answers later, so the wait ends when there is either a token or a problem. The
        // queue is then drained so that nothing left over from the load runs in the middle of the
        // caller's checks.
        pane().loadAPIToken();
        ASSERT_TRUE(
            waitUntil([&] { return !pane().apiToken().isEmpty() || !pane().tokenProblem().isEmpty(); }));
        drainMainQueue();
    }

    // Reads m_pane directly, since a const method can't build it, so pane() must have been called
    // before. With no rows, value(0) is an invalid variant and the result is an empty map.
    QVariantMap row() const { return m_pane->agentRows().value(0).toMap(); }

    // Declared before m_keychain, whose initializer takes it.
    std::shared_ptr<FakeSecretStore> m_secrets = std::make_shared<FakeSecretStore>();
    Keychain m_keychain {m_secrets};
    ManualScheduler m_scheduler;
    RecordingUrlOpener m_browser;
    RecordingClipboard m_clipboard;
    QList<AgentSource> m_tested;
    std::function<void(const AgentTestOutcome &)> m_pendingTest;
    QStringList m_serverTokens;
    // Declared last and so destroyed first, while the keychain, scheduler, browser and clipboard
    // given to its constructor still exist.
    std::unique_ptr<AdvancedPaneModel> m_pane;
};

TEST_F(AdvancedPaneModelTest, TheTokenRowShowsOnlyATokenTheKeyringHolds)
{
    struct Case
    {
        const char *name;
        // No value means that the store has no such item, which differs from an item holding an
        // empty string. Both lead to a new token.
        std::optional<QString> item;
        std::optional<SecretStatus> readFailure;
        std::optional<SecretStatus> saveFailure;
        // What the row shows: the stored token, a new one, or nothing with a problem.
        enum { stored, made, none } shows;
        QString problem;
    };
    // A failed read must not lead to a new token: the store may still hold a good one, and
    // replacing it would lose it. Only a missing or empty item does, and a token that could not be
    // saved is not shown either.
    const QList<Case> cases = {
        {"stored", kStored, std::nullopt, std::nullopt, Case::stored, {}},
        {"missing", std::nullopt, std::nullopt, std::nullopt, Case::made, {}},
        {"empty item", u""_s, std::nullopt, std::nullopt, Case::made, {}},
        {"locked keyring", kStored, SecretStatus::locked, std::nullopt, Case::none,
            AdvancedPaneModel::kTokenUnreadable},
        {"no secret service", kStored, SecretStatus::serviceUnavailable, std::nullopt, Case::none,
            AdvancedPaneModel::kTokenUnreadable},
        {"missing, save refused", std::nullopt, std::nullopt, SecretStatus::locked, Case::none,
            AdvancedPaneModel::kTokenNotStored},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        m_pane.reset();
        m_serverTokens.clear();
        // The item and the failures are set in the store, past the keychain. A token cached by an
        // earlier case would answer the load before they had an effect.
        m_keychain.clearCache();
        m_secrets->setItem(kAccount, each.item);
        m_secrets->failReadsWith(each.readFailure);
        m_secrets->failSavesWith(each.saveFailure);
        // The store counts saves over all cases, and a case that makes a token adds to the count,
        // so only the difference tells whether this load saved.
        const int savesBefore = m_secrets->saveCount();
        showLocalAPICard();
        EXPECT_EQ(pane().tokenProblem(), each.problem);
        switch (each.shows) {
        case Case::stored:
            EXPECT_EQ(pane().apiToken(), kStored);
            EXPECT_EQ(m_secrets->saveCount(), savesBefore);
            EXPECT_TRUE(m_serverTokens.isEmpty());
            break;
        case Case::made:
            EXPECT_EQ(pane().apiToken().size(), 43);
            EXPECT_EQ(m_secrets->item(kAccount), pane().apiToken());
            // The server is told only of a token made here. For a stored one the list stays empty,
            // as the case above checks.
            EXPECT_EQ(m_serverTokens, QStringList {pane().apiToken()}) << "the API takes the new token";
            break;
        case Case::none:
            EXPECT_TRUE(pane().apiToken().isEmpty());
            EXPECT_TRUE(pane().tokenText().isEmpty());
            EXPECT_TRUE(m_serverTokens.isEmpty());
            EXPECT_EQ(m_secrets->item(kAccount), each.item) << "an unreadable token is not replaced";
            // Copying without a token must leave the clipboard alone. No other case copies, so the
            // shared recorder has to be empty here.
            pane().copyAPIToken();
            EXPECT_TRUE(m_clipboard.texts().isEmpty());
            break;
        }
    }
    m_secrets->failReadsWith(std::nullopt);
    m_secrets->failSavesWith(std::nullopt);
}

TEST_F(AdvancedPaneModelTest, RevealHideAndLeavingTheCard)
{
    m_secrets->setItem(kAccount, kStored);
    showLocalAPICard();
    // The mask is 24 bullets although the stored token has 43 characters, so it does not give away
    // the length.
    EXPECT_EQ(pane().tokenText(), QString(24, QChar(0x2022)));
    EXPECT_EQ(pane().revealButtonText(), u"Reveal"_s);
    pane().toggleRevealed();
    EXPECT_EQ(pane().tokenText(), kStored);
    EXPECT_EQ(pane().revealButtonText(), u"Hide"_s);

    // Leaving the card drops both the token and the revealed state, so the next visit loads again
    // and starts hidden.
    pane().forgetAPIToken();
    EXPECT_TRUE(pane().apiToken().isEmpty());
    EXPECT_FALSE(pane().apiTokenRevealed());

    // An answer for a showing already over is dropped.
    m_keychain.clearCache();
    pane().loadAPIToken();
    pane().forgetAPIToken();
    drainMainQueue();
    EXPECT_TRUE(pane().apiToken().isEmpty());

    showLocalAPICard();
    EXPECT_EQ(pane().tokenText(), QString(24, QChar(0x2022))) << "hidden again on every return";
}

TEST_F(AdvancedPaneModelTest, CopyPutsTheTokenOnTheClipboardEvenHiddenForTwoSeconds)
{
    m_secrets->setItem(kAccount, kStored);
    showLocalAPICard();
    pane().copyAPIToken();
    EXPECT_EQ(m_clipboard.texts(), QStringList {kStored});
    EXPECT_EQ(pane().copyButtonText(), u"Copied"_s);
    // The first press at 0 s resets the label at 2.0 s. The second press at 1.5 s does not move
    // that reset, so at 2.0 s the label is already back, half a second after the second press. Its
    // own reset at 3.5 s changes nothing more.
    m_scheduler.advance(1.5);
    pane().copyAPIToken();
    m_scheduler.advance(0.5);
    EXPECT_EQ(pane().copyButtonText(), u"Copy"_s) << "each press has its own reset; the first one ends it";
    m_scheduler.advance(2.0);
    EXPECT_FALSE(pane().apiTokenCopied());
}

TEST_F(AdvancedPaneModelTest, AgentRowCopiesTheSetupAndRunsTheTest)
{
    // This call also builds the model, which row() needs.
    ASSERT_EQ(pane().agentRows().size(), 1);
    EXPECT_EQ(row().value(u"displayName"_s), u"Claude Code"_s);
    EXPECT_EQ(row().value(u"configNote"_s),
        u"Paste it into ~/.claude/settings.json. If that file already has a \"hooks\" section, add these "
        "entries to it."_s);
    EXPECT_EQ(row().value(u"status"_s), u""_s);

    // The token is put in the store so that the check below means something: the copied setup must
    // not contain it even when there is one.
    m_secrets->setItem(kAccount, kStored);
    pane().copyAgentSetup(u"claude-code"_s);
    EXPECT_EQ(m_clipboard.texts(), QStringList {AgentHookSetup::snippet(AgentSource::claudeCode)});
    EXPECT_FALSE(m_clipboard.texts().constLast().contains(kStored));
    EXPECT_EQ(row().value(u"copyButtonText"_s), u"Copied"_s);
    m_scheduler.advance(2.0);
    EXPECT_EQ(row().value(u"copyButtonText"_s), u"Copy setup"_s);

    // The outcomes run one after another on the same row, so from the second on each run also
    // shows that starting a test clears the status left by the one before.
    const struct
    {
        AgentTestOutcome outcome;
        QString status;
        QString text;
    } outcomes[] = {
        {AgentTestOutcome::shown(), u"shown"_s, u"Worked. The sample card is up."_s},
        {AgentTestOutcome::held(TriageMode::silent), u"held"_s,
            u"Worked, and your current mode, \u201CNothing gets through\u201D, held the card. It's in Recent "
            "Notifications and shows when that mode ends."_s},
        {AgentTestOutcome::didNotArrive(), u"didNotArrive"_s,
            u"Nothing arrived. If your keyring asked to be unlocked and you chose Cancel, test again and "
            "unlock it."_s},
    };
    for (const auto &each : outcomes) {
        SCOPED_TRACE(each.status.toStdString());
        pane().runAgentTest(u"claude-code"_s);
        EXPECT_EQ(row().value(u"testButtonText"_s), u"Testing\u2026"_s);
        EXPECT_EQ(row().value(u"testEnabled"_s), false);
        EXPECT_EQ(row().value(u"status"_s), u"testing"_s) << "the earlier outcome is gone";
        pane().runAgentTest(u"claude-code"_s); // disabled: no second run
        m_pendingTest(each.outcome);
        EXPECT_EQ(row().value(u"testButtonText"_s), u"Test"_s);
        EXPECT_EQ(row().value(u"testEnabled"_s), true);
        EXPECT_EQ(row().value(u"status"_s), each.status);
        EXPECT_EQ(row().value(u"statusText"_s), each.text);
    }
    // Each of the three outcomes pressed the button twice, yet three tests were requested, so a
    // press during a run is ignored.
    EXPECT_EQ(m_tested.size(), 3);
    pane().runAgentTest(u"codex"_s); // not offered
    pane().runAgentTest(u"bogus"_s);
    EXPECT_EQ(m_tested.size(), 3);
}

} // namespace
} // namespace brevane
