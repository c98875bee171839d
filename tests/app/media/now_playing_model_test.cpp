/*
 * Drives NowPlayingModel with fake media players on a private D-Bus daemon and checks the record,
 * position, application name and artwork it publishes. A fake player answers property reads from
 * its maps and sends change signals on request; the model takes these in through the event loop,
 * so tests wait for a visible result before they go on. Time is split in two: a manual scheduler
 * fires timers and a plain variable serves as the clock, and a test that plays a track moves the
 * variable first and then the scheduler. Artwork comes from local files, data addresses or a stub
 * server behind TLS. The last test checks by itself which IP addresses count as public.
 */
#include "app/media/artwork_download.h"
#include "app/media/now_playing_model.h"
#include "platform/dispatch/scheduler.h"
#include "tests/app/media/media_player_bus.h"
#include "tests/fakes/bus_connection.h"
#include "tests/fakes/dbus_signal_recorder.h"
#include "tests/fakes/http_stub.h"
#include "tests/fakes/https_front.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/temp_home.h"

#include <QBuffer>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QSslCertificate>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

TEST(NowPlayingModelTest, RepublishesOnlyWhenTheRecordChanges)
{
    // The model is not started, so no bus is involved and the records come straight from setInfo.
    NowPlayingModel nowPlaying;
    EXPECT_FALSE(nowPlaying.property("info").isValid());
    int changes = 0;
    QObject::connect(&nowPlaying, &NowPlayingModel::infoChanged, [&] { ++changes; });

    // Three records out of four count as changes: the first one, the pause and the clearing. The
    // one that differs in elapsed time alone must stay silent, or a playing track would cause a
    // steady stream of updates.
    NowPlayingInfo info {.title = QStringLiteral("Song"), .playing = true, .elapsedTime = 10};
    nowPlaying.setInfo(info);
    // The player moving on through the track is no new record.
    info.elapsedTime = 12.5;
    nowPlaying.setInfo(info);
    EXPECT_EQ(changes, 1);
    info.playing = false;
    nowPlaying.setInfo(info);
    EXPECT_EQ(changes, 2);
    const QVariantMap value = nowPlaying.property("info").toMap();
    EXPECT_EQ(value.value(QStringLiteral("title")), QStringLiteral("Song"));
    EXPECT_EQ(value.value(QStringLiteral("playing")), false);
    // A field without a value gives an invalid variant and not an empty string, so a reader of the
    // map can tell "no artist" from an artist with an empty name.
    EXPECT_FALSE(value.value(QStringLiteral("artist")).isValid());
    nowPlaying.setInfo(std::nullopt);
    EXPECT_EQ(changes, 3);
}

// A media player on the session bus as small as the model needs: it answers
// the property reads from the maps a test sets, records the commands it gets
// and sends the signals a test asks for. Lives on its own connection, so it
// is a peer like any other player.
class FakeMprisPlayer final : public QDBusVirtualObject
{
public:
    // The object is registered here and the service name is claimed later by claim(). A model that
    // notices the name can therefore read properties at once.
    FakeMprisPlayer(const QString &busAddress, QString connectionName)
        : m_bus(busAddress, connectionName)
    {
        m_bus->registerVirtualObject(u"/org/mpris/MediaPlayer2"_s, this);
    }
    // Runs before m_bus is destroyed, so the connection no longer points at this object when it
    // closes.
    ~FakeMprisPlayer() override { m_bus->unregisterObject(u"/org/mpris/MediaPlayer2"_s); }
    Q_DISABLE_COPY_MOVE(FakeMprisPlayer)

    bool claim(const QString &service)
    {
        m_service = service;
        return m_bus->registerService(service);
    }
    // Gives up the name but keeps the connection open. To the model this is a player that quits.
    void release() { m_bus->unregisterService(m_service); }

    // Changing a map sends nothing by itself. A test that wants the model to notice also calls
    // changed(), and keeps the map in step with the signal so that a later read agrees with it.
    QVariantMap player;
    QVariantMap root {{u"Identity"_s, u"Fake Player"_s}};
    QList<QDBusMessage> calls;
    // Whether Get answers for the player interface (a slow player's does not).
    bool answerGet = true;

    // Sends the signal alone and leaves the maps as they are. Names in `invalidated` carry no
    // value, which makes the model read them back, so the map has to hold the new value before the
    // call.
    void changed(const QVariantMap &changedValues, const QStringList &invalidated = {})
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            u"/org/mpris/MediaPlayer2"_s, u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s);
        signal << u"org.mpris.MediaPlayer2.Player"_s << changedValues << invalidated;
        m_bus->send(signal);
    }
    // The position is a signed 64-bit number of microseconds, as MPRIS defines it; 80'000'000
    // stands for 80 s.
    void seeked(qlonglong micros)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            u"/org/mpris/MediaPlayer2"_s, u"org.mpris.MediaPlayer2.Player"_s, u"Seeked"_s);
        signal << micros;
        m_bus->send(signal);
    }
    // Lists the recorded calls by name in order of arrival, so one comparison covers both which
    // commands came and their order.
    [[nodiscard]] QStringList methods() const
    {
        QStringList names;
        for (const QDBusMessage &call : calls)
            names.append(call.member());
        return names;
    }

    QString introspect(const QString &) const override { return {}; }
    // Returning true tells Qt that the message has been dealt with; on false Qt would answer with
    // an error of its own.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QVariantList arguments = message.arguments();
        if (message.interface() == u"org.freedesktop.DBus.Properties") {
            // The first argument of a property call is the interface asked about, and the second,
            // for Get, is the property name. An interface other than the root one is answered from
            // the player map.
            const QVariantMap &properties =
                arguments.value(0).toString() == u"org.mpris.MediaPlayer2" ? root : player;
            if (message.member() == u"GetAll") {
                connection.send(message.createReply(QVariant::fromValue(properties)));
                return true;
            }
            if (message.member() == u"Get") {
                if (!answerGet)
                    return true;
                // Get has to return a D-Bus variant, hence the QDBusVariant around the value. A
                // property missing from the map gives an error reply, as a player that lacks it
                // would send.
                const QVariant value = properties.value(arguments.value(1).toString());
                connection.send(value.isValid()
                        ? message.createReply(QVariant::fromValue(QDBusVariant(value)))
                        : message.createErrorReply(QDBusError::InvalidArgs, u"no such property"_s));
                return true;
            }
        }
        // What is left is a command, or a property call other than Get and GetAll. It is recorded
        // and given an empty reply, so the caller is not left waiting.
        calls.append(message);
        connection.send(message.createReply());
        return true;
    }

private:
    BusConnection m_bus;
    QString m_service;
};

// Builds a metadata map. An invalid artist or a length of 0 leaves the entry out, as a player that
// doesn't know it would. The artist may be a string or a list of strings. The track id is the same
// for all titles, so tests change tracks by the title.
QVariantMap track(const QString &title, const QVariant &artist = {}, qlonglong lengthMicros = 0)
{
    QVariantMap metadata {{u"xesam:title"_s, title},
        {u"mpris:trackid"_s, QVariant::fromValue(QDBusObjectPath(u"/org/fake/track/1"_s))}};
    if (artist.isValid())
        metadata.insert(u"xesam:artist"_s, artist);
    if (lengthMicros)
        metadata.insert(u"mpris:length"_s, lengthMicros);
    return metadata;
}

class NowPlayingBusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon did not start";
        // The model gets a connection of its own, apart from the players', so that what it sees
        // has really passed through the daemon.
        modelBus = std::make_unique<BusConnection>(bus.address(), u"now-playing-model"_s);
        ASSERT_TRUE((*modelBus)->isConnected());
    }
    void TearDown() override
    {
        // The model is stopped first and the queue emptied after, so that work already queued runs
        // while the fixture's members still exist.
        model.stop();
        drainMainQueue();
    }

    void start()
    {
        // The model reads `clock` through the lambda each time it wants the time. Advancing the
        // scheduler does not move it: a tick that fires with `clock` unchanged sees no time
        // passed.
        model.start(**modelBus, scheduler, [this] { return clock; });
    }
    [[nodiscard]] QString busAddress() const { return bus.address(); }

    // Waits for the model to show `title` (or nothing, for an empty title).
    bool showsTitle(const QString &title, int timeoutMs = 5000)
    {
        // The model drops its record when nothing plays, so an empty title is matched by a missing
        // record and not by a record with an empty title.
        return waitUntil(
            [&] { return title.isEmpty() ? !model.info() : model.info() && model.info()->title == title; },
            timeoutMs);
    }

    // Members are destroyed from the bottom up: the model goes before the scheduler and clock it
    // uses, and the connection closes before the daemon ends.
    TempHome home;
    MediaPlayerBus bus;
    std::unique_ptr<BusConnection> modelBus;
    ManualScheduler scheduler;
    double clock = 1000;
    NowPlayingModel model;
};

TEST_F(NowPlayingBusTest, ShowsAPlayerFoundAtStartAndFollowsItsChanges)
{
    FakeMprisPlayer player(busAddress(), u"fake-player-a"_s);
    // Lengths and positions are in microseconds on the bus and in seconds in the model:
    // 200'000'000 becomes 200.0 and 12'000'000 becomes 12.0.
    player.player = {{u"PlaybackStatus"_s, u"Playing"_s},
        {u"Metadata"_s, track(u"Song"_s, QStringList {u"Band"_s}, 200'000'000)},
        {u"Position"_s, qlonglong(12'000'000)}};
    ASSERT_TRUE(player.claim(u"org.mpris.MediaPlayer2.fakeA"_s));
    start();
    ASSERT_TRUE(showsTitle(u"Song"_s));
    EXPECT_EQ(model.info()->artist, u"Band"_s);
    EXPECT_EQ(model.info()->duration, 200.0);
    EXPECT_TRUE(model.info()->playing);
    // This player offers no DesktopEntry, so its bus name serves as the id.
    EXPECT_EQ(model.info()->bundleID, u"org.mpris.MediaPlayer2.fakeA"_s);
    // The name and the position can come in after the title is shown, so each is waited for
    // separately.
    EXPECT_TRUE(waitUntil([&] { return model.appName() == u"Fake Player"; }));
    EXPECT_TRUE(waitUntil([&] { return model.displayElapsed() == 12.0; }));

    // Each row is one PropertiesChanged signal; invalidated properties are read again.
    struct Row
    {
        const char *name;
        QVariantMap changed;
        QStringList invalidated;
        QVariantMap playerAfter; // what the player answers from then on
        QString title;
        std::optional<QString> artist;
        bool playing;
    };
    const QVariantMap playing {
        {u"PlaybackStatus"_s, u"Playing"_s}, {u"Metadata"_s, track(u"Song"_s, u"Band"_s)}};
    // The rows build on each other: each starts from what the one before left on show. "Other
    // properties change nothing", for example, expects the stopped "Third" of the row above it.
    const Row rows[] = {
        {"pause", {{u"PlaybackStatus"_s, u"Paused"_s}}, {}, {}, u"Song"_s, u"Band"_s, false},
        {"play", {{u"PlaybackStatus"_s, u"Playing"_s}}, {}, {}, u"Song"_s, u"Band"_s, true},
        {"a track without an artist", {{u"Metadata"_s, track(u"Other"_s)}}, {}, {}, u"Other"_s, std::nullopt,
            true},
        {"an invalidated track is read again", {}, {u"Metadata"_s},
            {{u"PlaybackStatus"_s, u"Playing"_s}, {u"Metadata"_s, track(u"Third"_s, u"Trio"_s)}}, u"Third"_s,
            u"Trio"_s, true},
        {"an invalidated status is read again", {}, {u"PlaybackStatus"_s},
            {{u"PlaybackStatus"_s, u"Stopped"_s}, {u"Metadata"_s, track(u"Third"_s, u"Trio"_s)}}, u"Third"_s,
            u"Trio"_s, false},
        {"other properties change nothing", {{u"Volume"_s, 0.5}}, {}, {}, u"Third"_s, u"Trio"_s, false},
        {"no title: nothing plays", {{u"Metadata"_s, QVariantMap {}}}, {}, {}, QString(), std::nullopt,
            false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The map has to be replaced before the signal goes out, because the model may read an
        // invalidated property as soon as it hears of it.
        if (!row.playerAfter.isEmpty())
            player.player = row.playerAfter;
        player.changed(row.changed, row.invalidated);
        ASSERT_TRUE(showsTitle(row.title));
        ASSERT_TRUE(waitUntil([&] { return !model.info() || model.info()->playing == row.playing; }));
        if (model.info()) {
            EXPECT_EQ(model.info()->artist, row.artist);
        }
    }
    EXPECT_EQ(model.displayElapsed(), 0);
    EXPECT_EQ(scheduler.pendingCount(), 0) << "no ticker while nothing plays";
}

TEST_F(NowPlayingBusTest, PositionTicksOnlyWhilePlayingAndFollowsSeeks)
{
    FakeMprisPlayer player(busAddress(), u"fake-player-b"_s);
    player.player = {{u"PlaybackStatus"_s, u"Paused"_s},
        {u"Metadata"_s, track(u"Song"_s, u"Band"_s, 100'000'000)}, {u"Position"_s, qlonglong(30'000'000)}};
    ASSERT_TRUE(player.claim(u"org.mpris.MediaPlayer2.fakeB"_s));
    start();
    ASSERT_TRUE(showsTitle(u"Song"_s));
    ASSERT_TRUE(waitUntil([&] { return model.displayElapsed() == 30.0; }));
    EXPECT_EQ(scheduler.pendingCount(), 0) << "paused: no wake-ups";

    // Both the map and the signal say "Playing", so the model gets the same answer whether it
    // trusts the signal or reads again.
    player.player.insert(u"PlaybackStatus"_s, u"Playing"_s);
    player.changed({{u"PlaybackStatus"_s, u"Playing"_s}});
    ASSERT_TRUE(waitUntil([&] { return model.info()->playing; }));
    // Lets work queued by the status change run before the timers are counted.
    drainMainQueue();
    EXPECT_EQ(scheduler.pendingCount(), 1) << "one ticker while playing";
    // The clock moves before the scheduler, since a tick works out the position from the clock
    // when it fires: 30.0 plus 1.0 gives 31.0.
    clock += 1.0;
    scheduler.advance(1.0);
    EXPECT_DOUBLE_EQ(model.displayElapsed(), 31.0);
    // The wall clock going back does not move the position: the ticker reads the monotonic clock.
    clock += 0.5;
    scheduler.advance(0.5);
    EXPECT_DOUBLE_EQ(model.displayElapsed(), 31.5);

    player.seeked(80'000'000);
    ASSERT_TRUE(waitUntil([&] { return model.displayElapsed() == 80.0; }));
    // Nothing holds the position at the track's length of 100 s: 80 + 50 gives 130.
    clock += 50;
    scheduler.advance(50);
    EXPECT_DOUBLE_EQ(model.displayElapsed(), 130.0) << "may run past the length";

    // Seeking sends SetPosition for the current track and shows the target at once.
    model.seek(-5);
    // A negative target is clamped to the start, and the 0 is also what the player receives.
    EXPECT_EQ(model.displayElapsed(), 0);
    model.seek(83.9);
    EXPECT_EQ(model.displayElapsed(), 83.9);
    model.send(u"toggle-play-pause"_s, u"playpause"_s);
    model.send(u"next-track"_s, u"next track"_s);
    model.send(u"previous-track"_s, u"previous track"_s);
    // An unknown command sends nothing. The five calls waited for below are two SetPosition calls
    // and the three known commands.
    model.send(u"eject"_s, QString());
    ASSERT_TRUE(waitUntil([&] { return player.calls.size() == 5; }));
    EXPECT_EQ(player.methods(),
        (QStringList {u"SetPosition"_s, u"SetPosition"_s, u"PlayPause"_s, u"Next"_s, u"Previous"_s}));
    // SetPosition takes the track id first and the position in microseconds second, so 83.9 s
    // arrives as 83'900'000.
    EXPECT_EQ(player.calls[0].arguments().value(1).toLongLong(), 0);
    EXPECT_EQ(player.calls[1].arguments().value(1).toLongLong(), 83'900'000);
    EXPECT_EQ(
        qvariant_cast<QDBusObjectPath>(player.calls[1].arguments().value(0)).path(), u"/org/fake/track/1"_s);

    player.player.insert(u"PlaybackStatus"_s, u"Paused"_s);
    player.changed({{u"PlaybackStatus"_s, u"Paused"_s}});
    ASSERT_TRUE(waitUntil([&] { return !model.info()->playing; }));
    drainMainQueue();
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

// Waits until `count` Seeked signals have reached the model's connection, as
// `recorder` sees them. Each signal is handed to the recorder and to the model
// as separate events in no set order, so the loop runs on briefly for the
// model's to come too.
bool seeksArrived(const DBusSignalRecorder &recorder, qsizetype count)
{
    // The count is a total since the recorder was made, not since the last call, so a test that
    // sends more signals has to add the earlier ones.
    const bool arrived = waitUntil([&] { return recorder.received().size() == count; }, 20000);
    (void)waitUntil([] { return false; }, 100);
    return arrived;
}

// A short track on loop makes a player send hundreds of Seeked signals a
// second; each must not cost a redraw and a wake-up.
TEST_F(NowPlayingBusTest, ShowsABurstOfSeeksAtMostOncePerTickEndingOnTheNewest)
{
    FakeMprisPlayer player(busAddress(), u"fake-player-burst"_s);
    // Paused, so that the position moves by seeks alone and the expected values are whole seconds.
    // The length of 2000 s leaves room for the last seek at 1000 s.
    player.player = {{u"PlaybackStatus"_s, u"Paused"_s},
        {u"Metadata"_s, track(u"Loop"_s, u"Band"_s, 2'000'000'000)}, {u"Position"_s, qlonglong(0)}};
    ASSERT_TRUE(player.claim(u"org.mpris.MediaPlayer2.fakeBurst"_s));
    start();
    ASSERT_TRUE(showsTitle(u"Loop"_s));
    drainMainQueue();
    // Sees the signals on the model's own connection, so once it has them all the model has too.
    DBusSignalRecorder arrived(
        **modelBus, QString(), u"/org/mpris/MediaPlayer2"_s, u"org.mpris.MediaPlayer2.Player"_s, u"Seeked"_s);
    ASSERT_TRUE(arrived.connected());
    int updates = 0;
    QObject::connect(&model, &NowPlayingModel::displayElapsedChanged, [&] { ++updates; });

    constexpr int kBurst = 1000;
    // Seek number i goes to second i, so the position on show tells which of the signals was used.
    for (int i = 1; i <= kBurst; ++i)
        player.seeked(qlonglong(i) * 1'000'000);
    ASSERT_TRUE(seeksArrived(arrived, kBurst));
    drainMainQueue();
    // The first seek is shown and opens a window of one tick. The 999 after it are held back, each
    // replacing the one before, so one update has been sent so far.
    EXPECT_EQ(model.displayElapsed(), 1.0) << "the first seek shows at once";
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(scheduler.pendingCount(), 1) << "one window holds the rest";

    // When the window ends, the newest held seek is shown in a single update: 1000 s, the second
    // update for 1000 signals.
    clock += NowPlayingModel::kTickInterval;
    scheduler.advance(NowPlayingModel::kTickInterval);
    EXPECT_EQ(model.displayElapsed(), double(kBurst));
    EXPECT_EQ(updates, 2);
    // A further interval without a seek sends no update and leaves no timer behind.
    clock += NowPlayingModel::kTickInterval;
    scheduler.advance(NowPlayingModel::kTickInterval);
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(scheduler.pendingCount(), 0) << "no timer while no seek comes";

    // A seek of our own after a held one wins over it.
    player.seeked(5'000'000);
    player.seeked(6'000'000);
    ASSERT_TRUE(seeksArrived(arrived, kBurst + 2));
    drainMainQueue();
    EXPECT_EQ(model.displayElapsed(), 5.0);
    // No window was open, so 5 s was shown at once and 6 s was held. Our own seek must discard the
    // held one, or the end of the window would jump from 42 back to 6.
    model.seek(42);
    scheduler.advance(NowPlayingModel::kTickInterval);
    EXPECT_EQ(model.displayElapsed(), 42.0);
}

// While playing, a held seek is shown where the track has got to since it came.
TEST_F(NowPlayingBusTest, AHeldSeekMovesOnWhilePlaying)
{
    FakeMprisPlayer player(busAddress(), u"fake-player-held"_s);
    player.player = {{u"PlaybackStatus"_s, u"Playing"_s},
        {u"Metadata"_s, track(u"Loop"_s, u"Band"_s, 200'000'000)}, {u"Position"_s, qlonglong(0)}};
    ASSERT_TRUE(player.claim(u"org.mpris.MediaPlayer2.fakeHeld"_s));
    start();
    ASSERT_TRUE(showsTitle(u"Loop"_s));
    drainMainQueue();
    DBusSignalRecorder arrived(
        **modelBus, QString(), u"/org/mpris/MediaPlayer2"_s, u"org.mpris.MediaPlayer2.Player"_s, u"Seeked"_s);
    // The first seek is shown at once and the second is held for the rest of the tick.
    player.seeked(10'000'000);
    player.seeked(20'000'000);
    ASSERT_TRUE(seeksArrived(arrived, 2));
    drainMainQueue();
    EXPECT_EQ(model.displayElapsed(), 10.0);
    clock += NowPlayingModel::kTickInterval;
    scheduler.advance(NowPlayingModel::kTickInterval);
    // The held 20 s was true when the signal came, and the track has played on for one interval
    // since. Showing a bare 20.0 would put the position behind the player by that much.
    EXPECT_DOUBLE_EQ(model.displayElapsed(), 20.0 + NowPlayingModel::kTickInterval);
}

TEST_F(NowPlayingBusTest, FollowsTheLatestStarterAndLetsGoOfDepartedPlayers)
{
    FakeMprisPlayer first(busAddress(), u"fake-player-c"_s);
    first.player = {{u"PlaybackStatus"_s, u"Playing"_s}, {u"Metadata"_s, track(u"First"_s, u"One"_s)}};
    ASSERT_TRUE(first.claim(u"org.mpris.MediaPlayer2.fakeC"_s));
    start();
    ASSERT_TRUE(showsTitle(u"First"_s));

    {
        // Lives in a scope of its own, so the second player is gone from the bus entirely before
        // the first is expected back.
        FakeMprisPlayer second(busAddress(), u"fake-player-d"_s);
        second.player = {{u"PlaybackStatus"_s, u"Paused"_s}, {u"Metadata"_s, track(u"Second"_s, u"Two"_s)}};
        ASSERT_TRUE(second.claim(u"org.mpris.MediaPlayer2.fakeD"_s));
        // A paused arrival does not take over from a playing player.
        ASSERT_TRUE(waitUntil([&] { return !model.followedPlayerForTesting().isEmpty(); }));
        // Gives the paused arrival a chance to be handled before the check that the first player
        // is still followed.
        drainMainQueue();
        EXPECT_TRUE(showsTitle(u"First"_s));
        // Starting to play is what takes over: the newest player to start wins, even though the
        // first one still plays.
        second.player.insert(u"PlaybackStatus"_s, u"Playing"_s);
        second.changed({{u"PlaybackStatus"_s, u"Playing"_s}});
        ASSERT_TRUE(showsTitle(u"Second"_s));
        // The first pausing leaves the second, which still plays.
        first.player.insert(u"PlaybackStatus"_s, u"Paused"_s);
        first.changed({{u"PlaybackStatus"_s, u"Paused"_s}});
        drainMainQueue();
        EXPECT_TRUE(showsTitle(u"Second"_s));
        // The name is released before the player is destroyed, so the model learns of the
        // departure from the change of owner.
        second.release();
    }
    // The departed player's place goes to the one left.
    ASSERT_TRUE(showsTitle(u"First"_s));
    // The player left over is followed although it is paused, because no other one remains.
    EXPECT_FALSE(model.info()->playing);
    first.release();
    EXPECT_TRUE(showsTitle(QString()));
    EXPECT_EQ(model.appName(), QString());
}

TEST_F(NowPlayingBusTest, KeepsTheRichTrackWhenAPlayerSendsOnlyATitle)
{
    FakeMprisPlayer player(busAddress(), u"fake-player-e"_s);
    player.root.insert(u"Identity"_s, u"Tuner"_s);
    // A rich track has an artist and a length. The rows below send titles alone, as some players
    // do when they fold everything into one text.
    player.player = {
        {u"PlaybackStatus"_s, u"Playing"_s}, {u"Metadata"_s, track(u"Song"_s, u"Band"_s, 90'000'000)}};
    ASSERT_TRUE(player.claim(u"org.mpris.MediaPlayer2.fakeE"_s));
    start();
    ASSERT_TRUE(showsTitle(u"Song"_s));
    // The first row depends on the player's name being known: "Tuner" is recognised as no track
    // title because it equals this name.
    ASSERT_TRUE(waitUntil([&] { return model.appName() == u"Tuner"; }));

    struct Row
    {
        const char *name;
        QString title;
        QString shownTitle;
        std::optional<QString> shownArtist;
        std::optional<double> shownDuration;
    };
    // A title equal to the player's name, or one that joins the shown title and artist with a
    // bullet, keeps the artist and the 90 s. "Next • Act" is split into title and artist but has
    // no length to keep, and "Jingle" replaces the whole record.
    const Row rows[] = {
        {"the player's name stands for the rich track", u"Tuner"_s, u"Song"_s, u"Band"_s, 90.0},
        {"the same track joined", u"Song • Band"_s, u"Song"_s, u"Band"_s, 90.0},
        {"another track joined", u"Next • Act"_s, u"Next"_s, u"Act"_s, std::nullopt},
        {"a plain title", u"Jingle"_s, u"Jingle"_s, std::nullopt, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        player.changed({{u"Metadata"_s, track(row.title)}});
        ASSERT_TRUE(showsTitle(row.shownTitle));
        EXPECT_EQ(model.info()->artist, row.shownArtist);
        EXPECT_EQ(model.info()->duration, row.shownDuration);
    }
}

TEST_F(NowPlayingBusTest, TakesTheDesktopEntryOnlyAsABareId)
{
    // Desktop files are looked up under the temporary home, so what is installed on the machine
    // does not affect the result.
    ASSERT_TRUE(QDir().mkpath(home.path() + u"/.local/share/applications"_s));
    QFile desktop(home.path() + u"/.local/share/applications/org.example.Tuner.desktop"_s);
    ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
    // The second group has a Name too. Just the one in the "Desktop Entry" group may be taken, so
    // a reader that ignores groups would show "Not this".
    desktop.write("[Desktop Entry]\nType=Application\nName=Example Tuner\nIcon=org.example.Tuner\n"
                  "[Desktop Action Other]\nName=Not this\n");
    desktop.close();

    struct Row
    {
        const char *name;
        QString entry;
        QString appName;
        QString bundleID;
    };
    // An entry with a path in it is dropped altogether: the name falls back to Identity and the id
    // to the bus name. An id without a file is still used as the id, and only the name falls back.
    const Row rows[] = {
        {"a desktop-file id", u"org.example.Tuner"_s, u"Example Tuner"_s, u"org.example.Tuner"_s},
        {"a path is refused", u"../applications/org.example.Tuner"_s, u"Fake Player"_s,
            u"org.mpris.MediaPlayer2.fakeF"_s},
        {"an id without a desktop file", u"org.example.Missing"_s, u"Fake Player"_s,
            u"org.example.Missing"_s},
    };
    // Started before any player exists, so each row goes through the arrival of a new name and not
    // through the search at start.
    start();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeMprisPlayer player(busAddress(), u"fake-player-f"_s);
        player.root.insert(u"DesktopEntry"_s, row.entry);
        player.player = {{u"PlaybackStatus"_s, u"Playing"_s}, {u"Metadata"_s, track(u"Song"_s, u"Band"_s)}};
        ASSERT_TRUE(player.claim(u"org.mpris.MediaPlayer2.fakeF"_s));
        ASSERT_TRUE(waitUntil([&] { return model.appName() == row.appName; }));
        ASSERT_TRUE(waitUntil([&] { return model.info() && model.info()->bundleID == row.bundleID; }));
        // The model has to show nothing before the next row, or that row could be satisfied by
        // what this one left behind.
        player.release();
        ASSERT_TRUE(showsTitle(QString()));
    }
}

// One pixel is enough because the images are of a single colour. A null image gives an invalid
// colour, which equals none of the expected ones, so a wait simply goes on.
QColor colourOf(const QImage &image)
{
    return image.isNull() ? QColor() : image.pixelColor(0, 0);
}

// The CRC-32 that PNG chunks use, taken bit by bit from the low end. It starts from all ones and
// the result is inverted at the end.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // The cast to an unsigned byte is needed because a negative char would be widened with
        // ones and disturb the upper 24 bits.
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The peak of the whole process so far, in KiB on Linux. It never falls, so the difference of two
// readings shows growth beyond the earlier peak, even when the memory has been freed in between.
long peakRssKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(NowPlayingBusTest, ReadsArtworkOnlyFromSmallRegularFilesAndDataAddresses)
{
    const QString dir = home.path();
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir + u"/cover.png"_s));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage blue(4, 4, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    blue.save(&buffer, "PNG");

    // A FIFO that no one writes to: reading it would wait for ever.
    const QByteArray fifo = QFile::encodeName(dir + u"/fifo.png"_s);
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // A 1 GB sparse file: reading it whole would cost a gigabyte.
    QFile sparse(dir + u"/sparse.png"_s);
    // Setting the size without writing leaves a file that reports 1 GiB but takes up almost no
    // disk space.
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
    ASSERT_TRUE(sparse.resize(qint64(1) << 30));
    sparse.close();
    // A small image that claims a huge size: decoding must not allocate it.
    QByteArray bomb = png;
    // The header chunk's width and height (bytes 16..23) set to 60000 x 60000, with its checksum.
    const char huge[] = {0, 0, char(0xEA), 0x60, 0, 0, char(0xEA), 0x60};
    // Width and height follow the 8-byte signature, the 4-byte chunk length and the 4-byte chunk
    // type, so they start at byte 16. They are big-endian: 60000 is 0xEA60.
    bomb.replace(16, 8, QByteArray(huge, 8));
    // The checksum covers the chunk type and its 13 data bytes, 17 in all from byte 12, and is
    // stored right after them at byte 29. With the old checksum a decoder could reject the image
    // for damage before it looked at the size.
    const quint32 crc = crc32(bomb.mid(12, 17));
    const char crcBytes[] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    bomb.replace(29, 4, QByteArray(crcBytes, 4));
    QFile bombFile(dir + u"/bomb.png"_s);
    ASSERT_TRUE(bombFile.open(QIODevice::WriteOnly));
    bombFile.write(bomb);
    bombFile.close();

    FakeMprisPlayer player(busAddress(), u"fake-player-g"_s);
    QVariantMap metadata = track(u"Song"_s, u"Band"_s);
    metadata.insert(u"mpris:artUrl"_s, QUrl::fromLocalFile(dir + u"/cover.png"_s).toString());
    player.player = {{u"PlaybackStatus"_s, u"Playing"_s}, {u"Metadata"_s, metadata}};
    ASSERT_TRUE(player.claim(u"org.mpris.MediaPlayer2.fakeG"_s));
    start();
    // The red cover must be on show before the loop, since a refused address is recognised by red
    // staying in place.
    ASSERT_TRUE(waitUntil([&] { return colourOf(model.artwork()) == QColor(Qt::red); }));

    // Measured after one cover has been loaded, so that the memory for reading and decoding a
    // normal image is already counted.
    const long rssBefore = peakRssKiB();
    // In order: a pipe that blocks, a huge file, a huge image size, an endless device, a file
    // address that names another host, broken base64 and a plain http address.
    const QString hostile[] = {
        QUrl::fromLocalFile(dir + u"/fifo.png"_s).toString(),
        QUrl::fromLocalFile(dir + u"/sparse.png"_s).toString(),
        QUrl::fromLocalFile(dir + u"/bomb.png"_s).toString(),
        u"file:///dev/zero"_s,
        u"file://elsewhere"_s + dir + u"/cover.png"_s,
        u"data:image/png;base64,not*base64"_s,
        u"http://127.0.0.1:9/cover.png"_s,
    };
    int step = 0;
    for (const QString &url : hostile) {
        SCOPED_TRACE(url.left(60).toStdString());
        // The same track, so a failed read leaves the red artwork shown.
        metadata.insert(u"mpris:artUrl"_s, url);
        player.changed({{u"Metadata"_s, metadata}});
        // A marker track after it proves the model has got past the hostile one.
        QVariantMap marker = track(u"Marker"_s + QString::number(++step), u"Band"_s);
        // The marker's image is embedded in its address, so it needs neither a file nor a server,
        // and blue can be told from the red that was kept.
        marker.insert(u"mpris:artUrl"_s, u"data:image/png;base64,"_s + QString::fromLatin1(png.toBase64()));
        drainMainQueue();
        EXPECT_EQ(colourOf(model.artwork()), QColor(Qt::red));
        player.changed({{u"Metadata"_s, marker}});
        ASSERT_TRUE(waitUntil([&] { return colourOf(model.artwork()) == QColor(Qt::blue); }));
        player.changed({{u"Metadata"_s, track(u"Song"_s, u"Band"_s)}});
        ASSERT_TRUE(showsTitle(u"Song"_s));
        EXPECT_TRUE(model.artwork().isNull()) << "a new track without artwork clears it";
        // Puts the red cover back, because the next address must again meet a track that already
        // has artwork.
        metadata.insert(u"mpris:artUrl"_s, QUrl::fromLocalFile(dir + u"/cover.png"_s).toString());
        player.changed({{u"Metadata"_s, metadata}});
        ASSERT_TRUE(waitUntil([&] { return colourOf(model.artwork()) == QColor(Qt::red); }));
    }
    // The limit is 64 MiB. Reading the sparse file whole or decoding the 60000 x 60000 image would
    // exceed it many times over.
    EXPECT_LT(peakRssKiB() - rssBefore, 64 * 1024)
        << "peak RSS grew by " << (peakRssKiB() - rssBefore) << " KiB";

    // Just over the cap once decoded: dropped, whatever it holds.
    metadata.insert(u"mpris:artUrl"_s,
        u"data:image/png;base64,"_s
            + QString::fromLatin1((png + QByteArray(10 * 1024 * 1024, 0)).toBase64()));
    player.changed({{u"Metadata"_s, metadata}});
    player.changed({{u"Metadata"_s, track(u"After"_s, u"Band"_s)}});
    // Behind fourteen megabytes of metadata on the bus: slow on a busy machine under the sanitizers.
    ASSERT_TRUE(showsTitle(u"After"_s, 30000));
    drainMainQueue();
    EXPECT_TRUE(model.artwork().isNull());
}

// PNG keeps colours exactly, so the decoded image can be compared with the same colour without a
// tolerance.
QByteArray pngOf(Qt::GlobalColor colour)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QString mediaFixture(const char *name)
{
    return QStringLiteral(BREVANE_SOURCE_DIR "/tests/app/media/fixtures/") + QString::fromLatin1(name);
}

// Artwork that a player names by an address on a server: a stub behind TLS
// with a certificate of the test's own authority, answering by path.
class NowPlayingArtworkFetchTest : public NowPlayingBusTest
{
protected:
    void SetUp() override
    {
        NowPlayingBusTest::SetUp();
        // A skip in the base class's SetUp ends just that function. Without this check the rest
        // would run without a bus.
        if (IsSkipped())
            return;
        ASSERT_TRUE(stub.isListening());
        ASSERT_TRUE(front.isListening());
        // The authority and the loopback permission are set before start(), because the player is
        // already on the bus and its artwork may be fetched right away.
        model.setExtraCaCertificatesForTesting(QSslCertificate::fromPath(mediaFixture("loopback_ca.pem")));
        if (allowLoopback())
            model.allowLoopbackArtworkForTesting();
        stub.setResponder([this](const HttpStub::Request &request) { return answer(request.target); });
        // Every test begins with the track "Song" showing the red image from the server.
        player = std::make_unique<FakeMprisPlayer>(busAddress(), u"fake-player-art"_s);
        player->player = {{u"PlaybackStatus"_s, u"Playing"_s},
            {u"Metadata"_s, withArt(u"Song"_s, front.url(u"/red.png"_s))}};
        ASSERT_TRUE(player->claim(u"org.mpris.MediaPlayer2.fakeArt"_s));
        start();
        ASSERT_TRUE(showsTitle(u"Song"_s));
        // SetUp runs on the finished object, so the call reaches a derived class's override. Where
        // loopback stays refused no red image will come, and waiting for one would fail.
        if (allowLoopback())
            ASSERT_TRUE(waitUntil([&] { return colourOf(model.artwork()) == QColor(Qt::red); }));
    }

    // The server is on loopback: the tests of the transfer itself let it be reached.
    [[nodiscard]] virtual bool allowLoopback() const { return true; }

    [[nodiscard]] HttpStub::Response answer(const QByteArray &path) const
    {
        // A valid blue image with kMaxArtworkBytes zeros behind it, over the cap by the size of
        // the image. Blue on show would mean it had been accepted.
        const QByteArray tooBig = pngOf(Qt::blue) + QByteArray(NowPlayingModel::kMaxArtworkBytes, 0);
        if (path == "/red.png")
            return {.body = pngOf(Qt::red)};
        if (path == "/blue.png")
            return {.body = pngOf(Qt::blue)};
        if (path == "/page.html")
            return {.body = "<html><body>no cover here</body></html>"};
        if (path == "/declared-too-big.png")
            return {.body = tooBig};
        // Without a declared length the size shows only while the body arrives, so this answer
        // needs a different check from the one above.
        if (path == "/undeclared-too-big.png")
            return {.body = tooBig, .undeclaredLength = true};
        // The body is a good image on purpose, so that the status alone decides.
        if (path == "/gone.png")
            return {.status = 404, .body = pngOf(Qt::blue)};
        // The stub's own origin is the plain http side, without the TLS front. The image exists
        // there, so a followed redirect would show blue and add a request.
        if (path == "/to-plain-http.png")
            return HttpStub::redirect(stub.origin() + u"/blue.png"_s);
        if (path == "/hang.png")
            return {.neverAnswer = true};
        // "/hop/N" is N redirects away from the blue image.
        if (path.startsWith("/hop/")) {
            // Skips the five characters of "/hop/". From "/hop/2" the way goes over 1 and 0 to the
            // image: three redirects and four requests.
            const int left = path.mid(5).toInt();
            return HttpStub::redirect(
                left > 0 ? front.url(u"/hop/"_s + QString::number(left - 1)) : front.url(u"/blue.png"_s));
        }
        return {.status = 404};
    }

    [[nodiscard]] static QVariantMap withArt(const QString &title, const QString &artUrl)
    {
        QVariantMap metadata = track(title, u"Band"_s);
        metadata.insert(u"mpris:artUrl"_s, artUrl);
        return metadata;
    }

    // Waits until no transfer runs and what came of the last one is shown. Generous: a body
    // over the cap is ten megabytes through TLS, on a busy machine under the sanitizers.
    bool artworkSettled()
    {
        // A transfer that has not begun looks the same as one that has ended, so a caller first
        // waits for the request or for the new title.
        if (!waitUntil([&] { return !model.isFetchingArtworkForTesting(); }, 60000))
            return false;
        // The transfer's end is not yet the picture: decoding is finished first, and the drain
        // then lets its result reach the model.
        model.finishDecodingArtworkForTesting();
        drainMainQueue();
        return true;
    }

    HttpStub stub;
    HttpsFront front {stub, mediaFixture("loopback_server.pem"), mediaFixture("loopback_server.key")};
    std::unique_ptr<FakeMprisPlayer> player;
};

TEST_F(NowPlayingArtworkFetchTest, FetchesArtworkOverHttpsOnlyWithinItsBounds)
{
    // The player saying the same again fetches nothing more: the image is kept for the track.
    player->changed({{u"Metadata"_s, withArt(u"Song"_s, front.url(u"/red.png"_s))}});
    player->changed({{u"PlaybackStatus"_s, u"Paused"_s}});
    // Signals from one connection arrive in order, so once the pause is seen the repeated metadata
    // has been handled too. The one request is the fetch made in SetUp.
    ASSERT_TRUE(waitUntil([&] { return model.info() && !model.info()->playing; }));
    EXPECT_EQ(stub.requests().size(), 1);

    // The same track each time, so an address that gives nothing leaves the red artwork shown.
    struct Row
    {
        const char *name;
        QString url;
        qsizetype requests; // how many reach the server
        QColor shown;
    };
    // Starting at "/hop/3", four requests reach the server, and the fourth redirect, the one to
    // the image, is refused. "/hop/2" also makes four, but its last is the image itself. That row
    // comes last because it replaces the red the others rely on.
    const Row rows[] = {
        {"an answer that is no image", front.url(u"/page.html"_s), 1, Qt::red},
        {"a declared length over the cap", front.url(u"/declared-too-big.png"_s), 1, Qt::red},
        {"a body over the cap without a declared length", front.url(u"/undeclared-too-big.png"_s), 1,
            Qt::red},
        {"an error status, whatever its body", front.url(u"/gone.png"_s), 1, Qt::red},
        {"a plain http address", stub.origin() + u"/blue.png"_s, 0, Qt::red},
        {"a redirect to plain http", front.url(u"/to-plain-http.png"_s), 1, Qt::red},
        {"one redirect more than allowed", front.url(u"/hop/3"_s), 4, Qt::red},
        {"as many redirects as allowed", front.url(u"/hop/2"_s), 4, Qt::blue},
    };
    // The hop rows and their request counts are worked out for a limit of 3. A new limit stops the
    // build here until they are adjusted.
    static_assert(ArtworkDownload::kMaxArtworkRedirects == 3);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype before = stub.requests().size();
        player->changed({{u"Metadata"_s, withArt(u"Song"_s, row.url)}});
        // Waits for the first request at most; the rest of a redirect chain is covered by
        // settling. A row that expects none passes straight through.
        ASSERT_TRUE(waitUntil(
            [&] { return stub.requests().size() >= before + std::min<qsizetype>(row.requests, 1); }));
        ASSERT_TRUE(artworkSettled());
        EXPECT_EQ(stub.requests().size() - before, row.requests);
        EXPECT_EQ(colourOf(model.artwork()), row.shown);
    }

    // A new track fetches its artwork again, even from the address the last one had.
    const qsizetype before = stub.requests().size();
    player->changed({{u"Metadata"_s, withArt(u"Next"_s, front.url(u"/hop/0"_s))}});
    ASSERT_TRUE(showsTitle(u"Next"_s));
    ASSERT_TRUE(artworkSettled());
    // One request for "/hop/0" and one for the image it redirects to.
    EXPECT_EQ(stub.requests().size() - before, 2);
    EXPECT_EQ(colourOf(model.artwork()), QColor(Qt::blue));
}

TEST_F(NowPlayingArtworkFetchTest, GivesUpATransferAtItsDeadlineOrWhenTheTrackChanges)
{

    // A server that never answers is given up at the deadline, and the artwork shown stays.
    player->changed({{u"Metadata"_s, withArt(u"Song"_s, front.url(u"/hang.png"_s))}});
    // The first request was the red image in SetUp, so the hanging one is the second.
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 2; }));
    // Half a second before the deadline the transfer still runs; the next step ends half a second
    // after it. The deadline is a scheduler timer, so `clock` need not move.
    scheduler.advance(ArtworkDownload::kArtworkTimeout - 0.5);
    EXPECT_TRUE(model.isFetchingArtworkForTesting());
    scheduler.advance(1);
    EXPECT_FALSE(model.isFetchingArtworkForTesting());
    ASSERT_TRUE(artworkSettled());
    EXPECT_EQ(colourOf(model.artwork()), QColor(Qt::red));

    // A track change drops the transfer of the track before: the new track shows its own artwork.
    player->changed({{u"Metadata"_s, withArt(u"Slow"_s, front.url(u"/hang.png"_s))}});
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 3; }));
    EXPECT_TRUE(model.isFetchingArtworkForTesting());
    player->changed({{u"Metadata"_s, track(u"Plain"_s, u"Band"_s)}});
    ASSERT_TRUE(showsTitle(u"Plain"_s));
    // Checked without waiting: when the new title is on show, the old transfer must already have
    // been dropped.
    EXPECT_FALSE(model.isFetchingArtworkForTesting());
    EXPECT_TRUE(model.artwork().isNull());
    // Repeats the change with a new track that has artwork of its own, which must load although
    // the transfer before it never got an answer.
    player->changed({{u"Metadata"_s, withArt(u"Slow"_s, front.url(u"/hang.png"_s))}});
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 4; }));
    player->changed({{u"Metadata"_s, withArt(u"Quick"_s, front.url(u"/blue.png"_s))}});
    ASSERT_TRUE(waitUntil([&] { return colourOf(model.artwork()) == QColor(Qt::blue); }));
    EXPECT_FALSE(model.isFetchingArtworkForTesting());
}

// As the application runs: a player naming an address on this machine or this network gets
// nothing fetched, whatever name it gives the host; the server never hears a request.
class NowPlayingArtworkFromPrivateHostsTest : public NowPlayingArtworkFetchTest
{
protected:
    [[nodiscard]] bool allowLoopback() const override { return false; }
};

TEST_F(NowPlayingArtworkFromPrivateHostsTest, FetchesNothingFromHostsOffThePublicInternet)
{
    // The loopback forms use the front's real port, so a request that slipped through would reach
    // the stub and be counted.
    const QString port = QString::number(QUrl(front.url(u"/"_s)).port());
    // The same machine is named in several ways: by name, as IPv6, as IPv4 inside IPv6 and as one
    // decimal number, where 2130706433 is 127 * 2^24 + 1. The two without a port lie in the
    // link-local and private ranges.
    const QString addresses[] = {
        front.url(u"/red.png"_s),
        u"https://localhost:%1/red.png"_s.arg(port),
        u"https://[::1]:%1/red.png"_s.arg(port),
        u"https://[::ffff:127.0.0.1]:%1/red.png"_s.arg(port),
        u"https://169.254.169.254/latest/meta-data/"_s,
        u"https://10.0.0.1/a.png"_s,
        u"https://2130706433:%1/red.png"_s.arg(port),
    };
    // Hides the function track() for the rest of this test; the metadata comes from withArt
    // instead.
    int track = 0;
    for (const QString &address : addresses) {
        SCOPED_TRACE(address.toStdString());
        const QString title = u"Track "_s + QString::number(++track);
        player->changed({{u"Metadata"_s, withArt(title, address)}});
        ASSERT_TRUE(showsTitle(title));
        ASSERT_TRUE(artworkSettled());
        EXPECT_TRUE(model.artwork().isNull());
    }
    // Zero also covers the address the player started with in SetUp.
    EXPECT_EQ(stub.requests().size(), 0);
}

TEST(ArtworkDownloadTest, OnlyPublicAddressesArePublic)
{
    struct Row
    {
        const char *address;
        bool isPublic;
    };
    // The rows at 172.31 and 172.32 sit on either side of the end of a private range. IPv4 inside
    // IPv6 is judged by the inner address, so one mapped row is public and the other is not. The
    // 64:ff9b and 2002 rows also hide an IPv4 address: a9fe is 169 and 254 in hexadecimal, and
    // 7f00 begins with 127.
    const Row rows[] = {
        {"93.184.216.34", true},
        {"8.8.8.8", true},
        {"2606:4700::6810:84e5", true},
        {"127.0.0.1", false},
        {"127.255.0.9", false},
        {"0.0.0.0", false},
        {"10.1.2.3", false},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"172.32.0.1", true},
        {"192.168.1.1", false},
        {"100.64.0.1", false},
        {"169.254.169.254", false},
        {"224.0.0.251", false},
        {"255.255.255.255", false},
        {"::1", false},
        {"::", false},
        {"fe80::1", false},
        {"fd00:ec2::254", false},
        {"ff02::1", false},
        {"::ffff:169.254.169.254", false},
        {"::ffff:93.184.216.34", true},
        {"64:ff9b::a9fe:a9fe", false},
        {"2002:7f00:1::", false},
        {"2001:db8::1", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.address);
        const QHostAddress address(QString::fromLatin1(row.address));
        // A mistyped row would parse to a null address, which counts as not public, and so would
        // pass unnoticed in the rows that expect false.
        ASSERT_FALSE(address.isNull());
        EXPECT_EQ(ArtworkDownload::isPublic(address), row.isPublic);
    }
    EXPECT_FALSE(ArtworkDownload::isPublic(QHostAddress()));
}

} // namespace
} // namespace brevane
