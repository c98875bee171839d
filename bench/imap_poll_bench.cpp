// One poll round of the e-mail watcher against a real Dovecot on loopback whose INBOX holds 10,000
// messages (2,000 unseen): TLS connect, LOGIN, SELECT INBOX, UID SEARCH UNSEEN, UID FETCH of the ten
// newest unseen messages' header fields, LOGOUT. The first round (Dovecot building its index) is
// left out of the figures.
//
//   imap_poll_bench [rounds]

#include "app/mail/imap_session.h"
#include "core/mail/imap_parse.h"
#include "tests/app/mail/dovecot_server.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace brevane;

struct Round
{
    double wholeMs = 0; // connect to logout
    double connectMs = 0; // TCP, TLS and the greeting
    double afterLoginMs = 0; // SELECT to LOGOUT
    qint64 commandsAfterLogin = 0;
    bool ok = false;
};

Round poll(quint16 port)
{
    Round round;
    const Clock::time_point start = Clock::now();
    IMAPSession session(QStringLiteral("127.0.0.1"), port,
        {std::chrono::milliseconds(15000), {mailtest::TestCA::shared().certificate()}});
    if (!session.connect().ok())
        return round;
    round.connectMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!session.login(QStringLiteral("big"), QStringLiteral("pw")).ok())
        return round;
    const Clock::time_point loggedIn = Clock::now();
    const qint64 loginTags = session.tagCounter();
    const auto select = session.command(QStringLiteral("SELECT INBOX"));
    const auto search = session.command(QStringLiteral("UID SEARCH UNSEEN"));
    if (!select.ok() || !search.ok())
        return round;
    const QList<qint64> unseen = IMAPParse::searchUIDs(QString::fromUtf8(search.value().response));
    const auto fetched = session.fetchHeaders(unseen.mid(std::max<qsizetype>(0, unseen.size() - 10)));
    const auto logout = session.command(QStringLiteral("LOGOUT"));
    const Clock::time_point end = Clock::now();
    round.ok = fetched.ok() && fetched.value().size() == 10 && logout.ok();
    round.wholeMs = std::chrono::duration<double, std::milli>(end - start).count();
    round.afterLoginMs = std::chrono::duration<double, std::milli>(end - loggedIn).count();
    round.commandsAfterLogin = session.tagCounter() - loginTags;
    return round;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;

    QList<mailtest::FixtureMessage> inbox;
    for (int i = 1; i <= 10000; ++i) {
        inbox << mailtest::FixtureMessage {
            QStringLiteral(
                "From: Ada <ada@example.test>\r\nSubject: Note %1\r\nMessage-ID: <n%1@example.test>")
                .arg(i)
                .toUtf8(),
            "Body.\r\n", i <= 8000};
    }
    mailtest::DovecotServer &dovecot = mailtest::DovecotServer::shared();
    dovecot.addUser(QStringLiteral("big"), QStringLiteral("pw"), inbox);

    const Round first = poll(dovecot.port());
    std::printf("first round (index built): %.1f ms\n", first.wholeMs);
    std::vector<double> whole;
    std::vector<double> afterLogin;
    std::vector<double> connects;
    qint64 commands = 0;
    for (int i = 0; i < rounds; ++i) {
        const Round round = poll(dovecot.port());
        if (!round.ok) {
            std::fprintf(stderr, "round %d failed\n", i);
            return 1;
        }
        whole.push_back(round.wholeMs);
        afterLogin.push_back(round.afterLoginMs);
        connects.push_back(round.connectMs);
        commands = std::max(commands, round.commandsAfterLogin);
    }
    std::printf(
        "%d rounds: whole round median %.1f ms, p90 %.1f ms; connect (TCP, TLS, greeting) median %.1f ms; "
        "after login median %.1f ms, p90 %.1f ms; %lld commands after login\n",
        rounds, percentile(whole, 0.5), percentile(whole, 0.9), percentile(connects, 0.5),
        percentile(afterLogin, 0.5), percentile(afterLogin, 0.9), static_cast<long long>(commands));
    return 0;
}
