/*
 * Checks what becomes of an agent's event: its card is shown, kept off screen because the agent's
 * own application is in front, or held by the triage mode. The real model, settings, history and
 * handler run on a fake front application, a fake secret store and a hand-driven scheduler. Each
 * outcome is read from the model, the history and the captured log lines. The last two tests send
 * events from another thread, which take effect only when the test drains the main queue.
 */
#include "app/api/agent_card_handler.h"
#include "app/base/keychain.h"
#include "app/cards/activity_model.h"
#include "app/cards/history_store.h"
#include "app/cards/settings_model.h"
#include "core/api/agent_card.h"
#include "platform/defaults/user_defaults.h"
#include "platform/notifications/notification_center.h"
#include "platform/paths/paths.h"
#include "tests/fakes/fake_frontmost_app.h"
#include "tests/fakes/fake_secret_store.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/temp_home.h"

#include <QDir>

#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using Kind = AgentEvent::Kind;

// X11 window numbers as a terminal would put them in $WINDOWID.
constexpr quint32 kTerminalWindow = 20971533;
constexpr quint32 kEditorWindow = 31457287;

class AgentCardHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(Paths::applicationSupport()));
        m_defaults = std::make_unique<UserDefaults>(m_home.path() + u"/defaults.json"_s);
        m_settings = std::make_unique<SettingsModel>(*m_defaults, m_notifications);
        m_model = std::make_unique<ActivityModel>(m_scheduler);
        // Reads the mode at each call, so a test that calls setMode() later needs no new wiring.
        m_model->triageMode = [this] { return m_settings->mode(); };
        m_history = std::make_unique<HistoryStore>(m_scheduler, m_keychain);
        // The window table the hosts are looked up in: the terminal's number leads to
        // org.gnome.Terminal, the editor's to Code, and any other number to nothing.
        m_frontmost.windows = {{kTerminalWindow, u"org.gnome.Terminal"_s}, {kEditorWindow, u"Code"_s}};
        // Made last, from the objects above it, and the first to go in TearDown().
        m_handler = std::make_unique<AgentCardHandler>(*m_model, *m_settings, *m_history, m_frontmost);
    }
    void TearDown() override
    {
        m_handler.reset();
        m_history.reset();
        // Runs what is still queued while the remaining members exist, so that nothing is left
        // over for the next test.
        drainMainQueue();
    }

    // A member stands below those it is built from: m_keychain's initializer reads m_secrets, and
    // destruction in reverse order removes users before what they use.
    TempHome m_home;
    std::shared_ptr<FakeSecretStore> m_secrets = std::make_shared<FakeSecretStore>();
    Keychain m_keychain {m_secrets};
    ManualScheduler m_scheduler;
    NotificationCenter m_notifications;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<SettingsModel> m_settings;
    std::unique_ptr<ActivityModel> m_model;
    std::unique_ptr<HistoryStore> m_history;
    FakeFrontmostApp m_frontmost;
    std::unique_ptr<AgentCardHandler> m_handler;
    LogCapture m_log;
};

// Each row pairs the application in front with the host sent along with the event. In the first,
// the terminal's window number leads to org.gnome.Terminal, which is in front, so the card is kept
// off. With host "12345" no application is found, so the same event is shown.
TEST_F(AgentCardHandlerTest, TheCardComesOnScreenUnlessTheAgentsApplicationIsInFront)
{
    const AgentEvent event {AgentSource::claudeCode, Kind::needsYou, u"web"_s, u"Wants to run make"_s};
    const struct
    {
        const char *name;
        std::optional<QString> frontmost;
        std::optional<QString> host;
        bool keptOff;
        // The name expected in the log line; empty in rows where the card is shown.
        QString inFront;
    } rows[] = {
        {"the agent's terminal is in front", u"org.gnome.Terminal"_s, QString::number(kTerminalWindow), true,
            u"org.gnome.Terminal"_s},
        {"another application is in front", u"Code"_s, QString::number(kTerminalWindow), false, {}},
        {"the front application cannot be known", std::nullopt, QString::number(kTerminalWindow), false, {}},
        {"a window that names no application", u"org.gnome.Terminal"_s, u"12345"_s, false, {}},
        // The header as a hook without $WINDOWID sends it, and without it at all.
        {"an empty host", u"org.gnome.Terminal"_s, u""_s, false, {}},
        {"no host", u"org.gnome.Terminal"_s, std::nullopt, false, {}},
        // A host that is no window number is an application identifier already, compared exactly.
        {"an application identifier in front", u"Code"_s, u"Code"_s, true, u"Code"_s},
        {"the identifier in other letter case", u"Code"_s, u"code"_s, false, {}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        m_frontmost.frontmost = r.frontmost;
        // The rows share one fixture, so the card, history and log of the row before are removed
        // first. When no card is up, a null id is passed.
        m_model->dismiss(m_model->current() ? m_model->current()->id : QUuid());
        m_history->clearList();
        m_log.clear();

        m_handler->handleAgentEvent(event, r.host);

        if (r.keptOff) {
            EXPECT_FALSE(m_model->hasCurrent());
            // Compares the whole list, so an extra log line fails the test as well.
            EXPECT_EQ(m_log.lines(),
                QStringList {u"claude-code needsYou kept off screen, "_s + r.inFront + u" is in front"_s});
            // Kept in the history as shown-elsewhere, so it can still be found there.
            ASSERT_EQ(m_history->entries().size(), 1);
            // The ASSERT above ends the test first if the list is empty, as first() needs an
            // entry.
            EXPECT_EQ(m_history->entries().first().title, u"Claude Code needs you in web"_s);
            EXPECT_FALSE(m_history->entries().first().held);
        } else {
            ASSERT_TRUE(m_model->hasCurrent());
            // The id is taken from the card on screen, since the test cannot know it beforehand;
            // all else must equal what agentCard() builds from the event.
            ActivityItem expected = agentCard(event, m_model->current()->id);
            EXPECT_EQ(*m_model->current(), expected);
            EXPECT_EQ(m_log.lines(), QStringList {u"claude-code needsYou shown"_s});
            EXPECT_TRUE(m_history->entries().isEmpty());
        }
    }
}

TEST_F(AgentCardHandlerTest, WithoutHistoryAKeptOffCardLeavesNoTrace)
{
    m_settings->setKeepHistory(false);
    m_frontmost.frontmost = u"Code"_s;
    // The editor's window leads to Code, which is in front, so this card is kept off screen.
    m_handler->handleAgentEvent({AgentSource::codex, Kind::finished}, QString::number(kEditorWindow));
    EXPECT_FALSE(m_model->hasCurrent());
    EXPECT_TRUE(m_history->entries().isEmpty());
    // The decision is still logged with history off; only the card's entry is missing.
    EXPECT_EQ(m_log.lines(), QStringList {u"codex finished kept off screen, Code is in front"_s});
}

TEST_F(AgentCardHandlerTest, TheTriageModeHoldsAgentCardsOutsideEverythingAndTriage)
{
    const struct
    {
        TriageMode mode;
        // Serves both as the expected log line and as the name of the row in a failure.
        const char16_t *line;
        bool shown;
    } rows[] = {
        {TriageMode::everything, u"codex finished shown", true},
        {TriageMode::triage, u"codex finished shown", true},
        {TriageMode::vipOnly, u"codex finished held by vipOnly", false},
        {TriageMode::silent, u"codex finished held by silent", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(QString::fromUtf16(r.line).toStdString());
        m_settings->setMode(r.mode);
        // Starts the count at 0 again, so one held event must give exactly 1 in each row.
        m_model->resetHeld();
        m_log.clear();
        // Sent without a host, so no application in front can keep the card off and the mode alone
        // decides.
        m_handler->handleAgentEvent({AgentSource::codex, Kind::finished, u"api"_s}, std::nullopt);
        EXPECT_EQ(m_log.lines(), QStringList {QString::fromUtf16(r.line)});
        EXPECT_EQ(m_model->heldCount(), r.shown ? 0 : 1);
        if (r.shown) {
            ASSERT_TRUE(m_model->hasCurrent());
            EXPECT_EQ(m_model->current()->title, u"Codex finished in api"_s);
            // Takes the card down so that the next row starts with none on screen.
            m_model->dismiss(m_model->current()->id);
        }
    }
}

TEST_F(AgentCardHandlerTest, EventsFromTheServersThreadArriveOnTheMainThread)
{
    const auto onAgent = m_handler->onAgent();
    std::thread server([&] { onAgent({AgentSource::claudeCode, Kind::finished, u"api"_s}, std::nullopt); });
    // Joining first means the event has been handed over in full, so the check below shows that it
    // is waiting in the queue and not merely late.
    server.join();
    // Nothing happens on the server's thread itself.
    EXPECT_FALSE(m_model->hasCurrent());
    drainMainQueue();
    ASSERT_TRUE(m_model->hasCurrent());
    EXPECT_EQ(m_model->current()->title, u"Claude Code finished in api"_s);
    // At least one read of the front application is expected; the exact number is left open.
    EXPECT_GE(m_frontmost.frontmostReads, 1);
}

TEST_F(AgentCardHandlerTest, EventsStillOnTheirWayWhenTheHandlerGoesAreDropped)
{
    // The callable is kept apart from the handler and its event is queued before the handler goes.
    const auto onAgent = m_handler->onAgent();
    std::thread server([&] { onAgent({AgentSource::claudeCode, Kind::finished}, std::nullopt); });
    server.join();
    // Must come between the join and the drain: the queued event then runs with its handler gone,
    // and is expected to leave neither a card nor a log line. The reset in TearDown() then finds
    // an empty pointer and does nothing.
    m_handler.reset();
    drainMainQueue();
    EXPECT_FALSE(m_model->hasCurrent());
    EXPECT_TRUE(m_log.lines().isEmpty());
}

} // namespace
} // namespace brevane
