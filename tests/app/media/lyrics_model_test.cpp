/*
 * Runs LyricsModel against a stub HTTP server behind a TLS front on loopback, so that lookups take
 * the same route as real ones. A test loads a track, waits until the stub has recorded the request
 * or the model shows the answer, and then checks the lines, the cache size and the request count.
 * The stub puts the asked title into its lyrics, which ties a shown line to the lookup that
 * brought it. Timeouts run on a manual scheduler, while answers arrive through the real event loop
 * and have to be waited for.
 */
#include "app/media/lyrics_model.h"
#include "platform/defaults/user_defaults.h"
#include "tests/fakes/http_stub.h"
#include "tests/fakes/https_front.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/manual_scheduler.h"
#include "tests/fakes/temp_home.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

// The current line is the last one whose time is at most the position plus 0.2 s. At 11.79 that
// gives 11.99, still before the line at 12.0, so there is no index; at 11.8 it gives 12.0 and
// index 0.
TEST(LyricsModelTest, CurrentLineShowsAFifthOfASecondEarly)
{
    LyricsModel lyrics;
    EXPECT_EQ(lyrics.currentLineIndex(10), std::nullopt) << "no lines";

    lyrics.setLines({{12.0, QStringLiteral("one")}, {15.5, QStringLiteral("two")},
        {15.5, QStringLiteral("too")}, {20.0, QStringLiteral("three")}});
    struct Row
    {
        double seconds;
        std::optional<qsizetype> index;
    };
    const Row rows[] = {
        {0, std::nullopt},
        {11.79, std::nullopt},
        {11.8, 0},
        {15.29, 0},
        {15.3, 2}, // the last of two lines with the same time
        {19.8, 3},
        {500, 3},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.seconds);
        EXPECT_EQ(lyrics.currentLineIndex(row.seconds), row.index);
    }
}

QString fixturePath(const char *name)
{
    return QStringLiteral(BREVANE_SOURCE_DIR "/tests/app/media/fixtures/") + QString::fromLatin1(name);
}

// Serialising through QJsonDocument escapes line breaks and quotes in the text, so a test can pass
// LRC of several lines and still get valid JSON.
QByteArray lyricsBody(const QString &lrc)
{
    return QJsonDocument(QJsonObject {{u"id"_s, 1}, {u"syncedLyrics"_s, lrc}}).toJson();
}

class LyricsLookupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(stub.isListening());
        // The host has to name the TLS front before the first load. The front's certificate comes
        // from the test's own authority, so without the extra CA below the handshake would fail
        // and no request would reach the stub.
        defaults.setValue(u"lyricsHost"_s, front.host());
        lyrics.start(defaults, scheduler);
        lyrics.setExtraCaCertificatesForTesting(QSslCertificate::fromPath(fixturePath("loopback_ca.pem")));
        // Each track's answer names it, so a test sees which answer it got.
        stub.setResponder([](const HttpStub::Request &request) {
            // The title arrives percent-encoded. Full decoding turns "Song%20%26%20Co" back into
            // "Song & Co", so the text can be compared with what the test loaded.
            const QUrlQuery query(QUrl(QString::fromLatin1(request.target)));
            return HttpStub::json(
                lyricsBody(u"[00:01.00]"_s + query.queryItemValue(u"track_name"_s, QUrl::FullyDecoded)));
        });
    }

    void load(
        const QString &title, std::optional<QString> artist = u"Band"_s, std::optional<double> duration = 200)
    {
        lyrics.load(NowPlayingInfo {.title = title, .artist = std::move(artist), .duration = duration});
    }
    // Gives the first line's text, or an empty string when there are no lines, so a wait can poll
    // it before an answer has come.
    [[nodiscard]] QString shownText() const
    {
        return lyrics.lines().isEmpty() ? QString() : lyrics.lines().constFirst().text;
    }
    // Waits until `count` requests have arrived and their answers were handled.
    bool answered(qsizetype count)
    {
        return waitUntil([&] { return stub.requests().size() >= count; })
            && waitUntil(
                [&] {
                    drainMainQueue();
                    return lyrics.cacheSizeForTesting() > 0 || !lyrics.lines().isEmpty();
                },
                200);
    }

    // Order matters here: the front is built on the stub, and the model, declared last, is
    // destroyed first, while the settings and the scheduler it was started with still exist.
    TempHome home;
    UserDefaults defaults {home.path() + u"/defaults.json"_s};
    ManualScheduler scheduler;
    HttpStub stub;
    HttpsFront front {stub, fixturePath("loopback_server.pem"), fixturePath("loopback_server.key")};
    LyricsModel lyrics;
};

TEST_F(LyricsLookupTest, AsksTheServiceOnceForEachTrack)
{
    // The duration goes out in whole seconds, cut and not rounded: 215.9 becomes 215. The missing
    // artist is still sent, as an empty value, and the "&" in the title must be escaped or it
    // would end the parameter.
    load(u"Song & Co"_s, std::nullopt, 215.9);
    ASSERT_TRUE(waitUntil([&] { return shownText() == u"Song & Co"; }));
    ASSERT_EQ(stub.requests().size(), 1);
    const HttpStub::Request &request = stub.requests().constFirst();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/api/get?track_name=Song%20%26%20Co&artist_name=&duration=215");
    EXPECT_EQ(request.header("User-Agent"), QByteArray("Brevane Linux notch app"));

    // The same track again asks nothing; another artist is another track; no duration sends none.
    load(u"Song & Co"_s, std::nullopt, 215.9);
    // A literal "+" has to go out as %2B, because many servers read a bare one in a query as a
    // space. This request being the second recorded also shows that the repeated load before it
    // sent none.
    load(u"Song & Co"_s, u"Other+Band"_s, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 2; }));
    EXPECT_EQ(stub.requests().at(1).target, "/api/get?track_name=Song%20%26%20Co&artist_name=Other%2BBand");
    ASSERT_TRUE(waitUntil([&] { return lyrics.cacheSizeForTesting() == 2; }));
    // Going back to a cached track shows it at once, without a request.
    load(u"Song & Co"_s, std::nullopt, 215.9);
    // Checked without waiting or draining the queue: cached lines must be in place when load
    // returns.
    EXPECT_EQ(shownText(), u"Song & Co");
    EXPECT_EQ(stub.requests().size(), 2);

    load(u""_s);
    EXPECT_TRUE(lyrics.lines().isEmpty());
    lyrics.load(std::nullopt);
    EXPECT_TRUE(lyrics.lines().isEmpty());
}

// Lookups stop for a stored boolean false. A string such as "no" or a missing value counts as on.
TEST_F(LyricsLookupTest, FollowsTheShowLyricsSetting)
{
    struct Row
    {
        const char *name;
        QVariant value;
        bool looksUp;
    };
    const Row rows[] = {
        {"stored as false", false, false},
        {"stored as true", true, true},
        {"not a boolean", u"no"_s, true},
        {"absent", QVariant(), true},
    };
    int track = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        defaults.setValue(u"showLyrics"_s, row.value);
        const qsizetype before = stub.requests().size();
        // A fresh title for each row keeps the cache and the current track from answering in place
        // of a lookup.
        const QString title = u"Track "_s + QString::number(++track);
        load(title);
        if (row.looksUp) {
            EXPECT_TRUE(waitUntil([&] { return shownText() == title; }));
        } else {
            // The row that looks nothing up comes first, so no lines of an earlier row can be on
            // show when it expects none.
            drainMainQueue();
            EXPECT_TRUE(lyrics.lines().isEmpty());
            EXPECT_EQ(stub.requests().size(), before);
        }
    }
}

TEST_F(LyricsLookupTest, ALateAnswerOnlyFillsTheCache)
{
    stub.setResponder([](const HttpStub::Request &request) {
        const QUrlQuery query(QUrl(QString::fromLatin1(request.target)));
        const QString title = query.queryItemValue(u"track_name"_s, QUrl::FullyDecoded);
        HttpStub::Response response = HttpStub::json(lyricsBody(u"[00:01.00]"_s + title));
        // The delay lets the answer for "Fast" overtake this one, so the slow answer comes in when
        // its track is no longer current.
        if (title == u"Slow")
            response.delayMs = 300;
        return response;
    });
    load(u"Slow"_s);
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 1; }));
    load(u"Fast"_s);
    // Two cache entries mean that both answers were handled. The late one must be stored without
    // replacing the lines of "Fast", and the return to "Slow" is then served without a third
    // request.
    ASSERT_TRUE(waitUntil([&] { return lyrics.cacheSizeForTesting() == 2; }));
    EXPECT_EQ(shownText(), u"Fast");
    load(u"Slow"_s);
    EXPECT_EQ(shownText(), u"Slow");
    EXPECT_EQ(stub.requests().size(), 2);
}

TEST_F(LyricsLookupTest, FailedLookupsShowNothingAndAreAskedAgainLater)
{
    struct Row
    {
        const char *name;
        HttpStub::Response response;
    };
    // The text alone is as long as the cap allows; the time tag and the JSON around it push the
    // body over.
    const HttpStub::Response oversized =
        HttpStub::json(lyricsBody(u"[00:01.00]"_s + QString(LyricsModel::kMaxBodyBytes, u'x')));
    const Row rows[] = {
        {"not found", HttpStub::json(R"({"statusCode":404,"message":"not found"})", 404)},
        {"not JSON", HttpStub::Response {.body = "<html>busy</html>"}},
        {"no synced lyrics", HttpStub::json(R"({"syncedLyrics":null,"plainLyrics":"words"})")},
        {"empty synced lyrics", HttpStub::json(R"({"syncedLyrics":""})")},
        {"a body over the cap", oversized},
    };
    int round = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // "Song" fails as the row says; the track after it is answered, and
        // its answer, sent later, shows that the failure was handled.
        stub.setResponder([&row](const HttpStub::Request &request) {
            const QUrlQuery query(QUrl(QString::fromLatin1(request.target)));
            const QString title = query.queryItemValue(u"track_name"_s, QUrl::FullyDecoded);
            return title == u"Song" ? row.response : HttpStub::json(lyricsBody(u"[00:01.00]"_s + title));
        });
        const qsizetype before = stub.requests().size();
        load(u"Song"_s);
        ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == before + 1; }));
        EXPECT_TRUE(lyrics.lines().isEmpty());
        const QString next = u"Next "_s + QString::number(++round);
        load(next);
        ASSERT_TRUE(waitUntil([&] { return shownText() == next; }));
        // After row n the cache holds the n "Next" tracks and nothing for "Song". After the third
        // row, for example, it holds Next 1, Next 2 and Next 3.
        EXPECT_EQ(lyrics.cacheSizeForTesting(), round) << "the failure left nothing in the cache";
    }
    // Asked again once it becomes current after another track.
    load(u"Song"_s);
    // Each of the five rows made two requests, one for "Song" and one for its "Next" track, so
    // this lookup is number 2 * 5 + 1 = 11.
    EXPECT_TRUE(waitUntil([&] { return stub.requests().size() == 2 * std::size(rows) + 1; }));

    // Text without a single time tag is an answer: its empty result is kept.
    stub.respondWith(HttpStub::json(lyricsBody(u"[ar:Band]\nwords"_s)));
    load(u"Untimed"_s);
    ASSERT_TRUE(waitUntil([&] { return lyrics.cacheSizeForTesting() == round + 1; }));
    EXPECT_TRUE(lyrics.lines().isEmpty());
}

TEST_F(LyricsLookupTest, GivesUpAfterTwelveSeconds)
{
    stub.respondWith(HttpStub::Response {.neverAnswer = true});
    load(u"Hung"_s);
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 1; }));
    // Stops just short of the deadline. The responder is replaced before the last 0.1 s passes, so
    // that lookups made after the timeout get an answer.
    scheduler.advance(LyricsModel::kTimeout - 0.1);
    drainMainQueue();
    stub.setResponder([](const HttpStub::Request &) { return HttpStub::json(lyricsBody(u"[00:01]late"_s)); });
    scheduler.advance(0.1);
    drainMainQueue();
    EXPECT_EQ(lyrics.cacheSizeForTesting(), 0);
    // The abandoned track is asked for again once it becomes current after another.
    load(u"Other"_s);
    // "Hung" has to become current anew, since loading the track that is already current asks
    // nothing. Its lookup now succeeds, so the timeout was not remembered as a result.
    load(u"Hung"_s);
    EXPECT_TRUE(waitUntil([&] { return shownText() == u"late"; }));
}

TEST_F(LyricsLookupTest, RefusesAServerItCannotVerifyAndAHostThatIsNoHost)
{
    // A model that trusts only the system's authorities.
    LyricsModel untrusting;
    untrusting.start(defaults, scheduler);
    untrusting.load(NowPlayingInfo {.title = u"Untrusted"_s});
    // The failed handshake is the sign to wait for: the request is sent after the handshake, so
    // the stub records nothing for this model.
    ASSERT_TRUE(waitUntil([&] { return front.failedHandshakes() > 0; }));
    drainMainQueue();
    EXPECT_TRUE(untrusting.lines().isEmpty());

    // Each value would change the address if it were pasted in as a host: the first brings its own
    // path and query, the second a user name, and the third leaves no host at all.
    for (const QString &host : {u"evil.example/x?"_s, u"user@127.0.0.1"_s, u""_s}) {
        defaults.setValue(u"lyricsHost"_s, host);
        load(u"Song "_s + host);
    }
    defaults.setValue(u"lyricsHost"_s, front.host());
    load(u"Valid"_s);
    // The valid lookup comes last and is waited for, which gives the earlier ones time to show up
    // in the request count if they had been sent.
    ASSERT_TRUE(waitUntil([&] { return shownText() == u"Valid"; }));
    EXPECT_EQ(stub.requests().size(), 1) << "only the valid lookup reached the service";
}

TEST_F(LyricsLookupTest, EmptiesTheCacheWhenItPassesTwoHundredTracks)
{
    // The cache is emptied when a new answer finds more than 200 entries. Track 201 finds 200 and
    // makes 201; track 202 finds 201, so the cache is cleared and holds just that one.
    for (int i = 1; i <= LyricsModel::kMaxCacheEntries + 2; ++i) {
        load(u"T"_s + QString::number(i));
        ASSERT_TRUE(waitUntil([&] { return lyrics.cacheSizeForTesting() == (i <= 201 ? i : 1); })) << i;
    }
    EXPECT_EQ(shownText(), u"T202");
}

} // namespace
} // namespace brevane
