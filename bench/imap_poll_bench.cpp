// An idle e-mail poll (nothing new since the last one) against a real Dovecot on loopback, at
// 2,000 and at 10,000 unseen messages, done two ways: as polls used to go (SELECT INBOX, then every
// unseen UID) and as the watcher polls now (STATUS INBOX, and SELECT with the unseen UIDs above the
// last one accounted for only when STATUS shows a change). Each round is a whole session: TLS connect, LOGIN,
// the poll, LOGOUT. The figures are the bytes the client received (after TLS) and the round's wall time; a
// first round per mailbox (Dovecot building its index, the tracker seeding) is left out.
//
//   imap_poll_bench [rounds]

#include "app/mail/imap_session.h"
#include "app/mail/inbox_check.h"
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
    double ms = 0;
    qint64 bytes = 0;
    bool ok = false;
};

// One whole session; `poll` runs between LOGIN and LOGOUT and says whether it worked.
template<typename Poll>
Round session(quint16 port, const QString &user, Poll poll)
{
    Round round;
    const Clock::time_point start = Clock::now();
    IMAPSession imap(QStringLiteral("127.0.0.1"), port,
        {std::chrono::milliseconds(15000), {mailtest::TestCA::shared().certificate()}});
    if (!imap.connect().ok() || !imap.login(user, QStringLiteral("pw")).ok())
        return round;
    const bool polled = poll(imap);
    round.ok = polled && imap.command(QStringLiteral("LOGOUT")).ok();
    round.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    round.bytes = imap.bytesReceived();
    return round;
}

bool everyUnseen(IMAPSession &imap)
{
    const auto select = imap.command(QStringLiteral("SELECT INBOX"));
    const auto search = imap.command(QStringLiteral("UID SEARCH UNSEEN"));
    return select.ok() && select.value().ok && search.ok() && search.value().ok;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs `rounds` idle rounds of `poll`; false when one failed.
template<typename Poll>
bool measure(const char *label, int rounds, quint16 port, const QString &user, Poll poll)
{
    std::vector<double> ms;
    std::vector<double> bytes;
    for (int i = 0; i < rounds; ++i) {
        const Round round = session(port, user, poll);
        if (!round.ok) {
            std::fprintf(stderr, "%s: round %d failed\n", label, i);
            return false;
        }
        ms.push_back(round.ms);
        bytes.push_back(double(round.bytes));
    }
    std::printf("  %-44s %7.0f bytes received, round median %.1f ms\n", label, median(bytes), median(ms));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    mailtest::DovecotServer &dovecot = mailtest::DovecotServer::shared();

    for (const int unseen : {2000, 10000}) {
        const int total = unseen + 8000;
        QList<mailtest::FixtureMessage> inbox;
        for (int i = 1; i <= total; ++i) {
            inbox << mailtest::FixtureMessage {
                QStringLiteral(
                    "From: Ada <ada@example.test>\r\nSubject: Note %1\r\nMessage-ID: <n%1@example.test>")
                    .arg(i)
                    .toUtf8(),
                "Body.\r\n", i <= total - unseen};
        }
        const QString user = QStringLiteral("big%1").arg(unseen);
        dovecot.addUser(user, QStringLiteral("pw"), inbox);

        NewMailTracker tracker;
        InboxCheck::Memory memory;
        const auto check = [&](IMAPSession &imap) { return InboxCheck::run(imap, tracker, memory).ok(); };
        // Dovecot builds its index, the tracker seeds.
        if (!session(dovecot.port(), user, check).ok) {
            std::fprintf(stderr, "the first round failed\n");
            return 1;
        }
        std::printf("%d unseen of %d messages, %d idle rounds each:\n", unseen, total, rounds);
        if (!measure("before (SELECT, every unseen UID):", rounds, dovecot.port(), user, everyUnseen)
            || !measure("after (STATUS, the rest only on a change):", rounds, dovecot.port(), user, check))
            return 1;
    }
    return 0;
}
