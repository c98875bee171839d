#pragma once

#include "platform/instances/running_copies.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;

namespace brevane {

// Running copies that find each other through Unix sockets named
// "instance-<pid>.sock" in one private folder of the user (mode 0700, owned by
// the user, never followed through a symbolic link). Each side checks the
// other's credentials: a copy serves only connections of its own user, and a
// client talks only to a listener of its own user whose process id is the one
// its socket's name gives.
//
// join() holds an exclusive lock on "launch.lock" in that folder while it
// lists the copies and listens; the file then names the copy that joined
// last, which forwardURLs() asks first.
//
// On a connection, a copy reads UTF-8 lines ending in LF, at most
// kMaxLineBytes each, and a line once begun must end within kLineDeadlineMs:
//   "open <id> <url>" -> replies with judgeURL's answer (HandoverProtocol),
//                        then opens it, even when the answer could not be
//                        sent; an id answered before (the last
//                        kRememberedHandovers) gets that answer again and
//                        opens nothing
//   "quit"            -> replies "ok", then emits quitRequested()
// Other lines are ignored. A connection without a pending line stays open as
// long as the client keeps it, so that the client sees this copy end.
//
// Lives on the main thread (it watches its sockets through the event loop);
// others() and forwardURLs() block it for at most their own short waits, and
// join() for at most kLockWaitMs more while another copy holds the lock.
class LocalSocketRunningCopies final : public RunningCopies
{
    Q_OBJECT

public:
    static constexpr int kMaxLineBytes = 64 * 1024;
    static constexpr int kLineDeadlineMs = 5000;
    // A copy holds the launch lock only to list the others and listen; one
    // that holds it longer is stuck (stopped in a terminal, say).
    static constexpr int kLockWaitMs = 10000;
    // Far more than the hand-overs of one launch and its retries.
    static constexpr qsizetype kRememberedHandovers = 256;

    // `folder`: where the sockets live (created 0700 when missing);
    // `processId`: the id this copy presents in its socket's name.
    LocalSocketRunningCopies(const QString &folder, qint64 processId, QObject *parent = nullptr);
    ~LocalSocketRunningCopies() override;

    [[nodiscard]] QList<std::shared_ptr<RunningCopy>> others() override;
    Joined join(Join how) override;
    [[nodiscard]] QList<std::shared_ptr<RunningCopy>> olderCopies() override { return m_olderCopies; }
    using RunningCopies::forwardURLs;
    [[nodiscard]] QList<Handover> forwardURLs(const QList<Request> &requests, int timeoutMs) override;

    // Listens without the launch lock and without looking for others: for a
    // process that is a running copy whatever else runs. False (logged) when
    // it could not.
    bool listen();

    [[nodiscard]] QString folder() const { return m_folder; }
    // The socket this copy listens on once listen() succeeded.
    [[nodiscard]] QString socketPath() const;

    // Makes both peer checks expect `userId` instead of this process's user, so
    // a test can see a peer of another user turned away.
    void setPeerUserIdForTesting(uint userId) { m_peerUserId = userId; }

private:
    struct Connection;

    void acceptConnections();
    void readFrom(Connection *connection);
    // False when the connection was dropped or this object went away.
    bool handleLine(quint64 id, const QByteArray &line);
    // Whether connection `id` is still served once its reply went out (or could not).
    bool servesAfterReply(quint64 id, bool replied);
    void remember(const QByteArray &handoverId, const Handover &answer);
    // Closes it; `reason` (when given) is logged.
    void drop(Connection *connection, const char *reason);
    [[nodiscard]] Connection *find(quint64 id) const;

    QString m_folder;
    qint64 m_processId = 0;
    uint m_peerUserId = 0;
    int m_listenFd = -1;
    quint64 m_socketDevice = 0;
    quint64 m_socketInode = 0;
    quint64 m_nextConnectionId = 0;
    QList<std::shared_ptr<RunningCopy>> m_olderCopies;
    QSocketNotifier *m_listenNotifier = nullptr;
    std::vector<std::unique_ptr<Connection>> m_connections;
    // The answers given to the last hand-overs, by id, and their ids oldest first.
    QHash<QByteArray, Handover> m_answered;
    QList<QByteArray> m_answeredOrder;
};

} // namespace brevane
