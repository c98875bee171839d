#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace brevane {

// One other running copy of the application, as found by `RunningCopies`.
class RunningCopy
{
public:
    virtual ~RunningCopy();

    [[nodiscard]] virtual qint64 processIdentifier() const = 0;
    // Asks it to quit, as the user quitting it would; does not wait.
    virtual void terminate() = 0;
    // Whether it has ended.
    [[nodiscard]] virtual bool isTerminated() = 0;
    // Ends it now (it gets no chance to clean up). Nothing when it has ended.
    virtual void forceTerminate() = 0;
};

// The running copies of the application for this user, each reachable over
// its own private local socket, and this process's own socket.
class RunningCopies : public QObject
{
    Q_OBJECT

public:
    // How a process takes its place among the running copies.
    enum class Join {
        // A plain launch: it listens whatever runs, and takes the copies it
        // found over.
        always,
        // A launch that only carries URLs: it listens only when no copy runs.
        whenNoneRuns,
    };
    enum class Joined {
        // This process now listens; `olderCopies()` holds what ran before it.
        listening,
        // Another copy runs (`Join::whenNoneRuns`): this process does not listen.
        anotherRuns,
        // No private folder to meet in, or it could not listen: nothing can
        // reach this process.
        unreachable,
    };
    // What became of one URL handed on.
    struct Handover
    {
        enum Kind {
            // Shown by the copy.
            taken,
            // Its card held and counted under the triage mode.
            held,
            // Refused by the copy (the rate limit, nothing to show).
            refused,
            // Answered in a way this side cannot read; not sent again.
            unreadable,
            // Longer than a request may be: never sent.
            tooLong,
            // No running copy answered in time (and none acted on it).
            notTaken,
        };
        Handover(Kind k = notTaken, QString why = {})
            : kind(k)
            , text(std::move(why))
        { }
        Kind kind;
        // Why, as the copy said it, for held and refused.
        QString text;

        bool operator==(const Handover &) const = default;
    };
    // One URL to hand on, with the id that makes a second hand-over of it the same one
    // (HandoverProtocol).
    struct Request
    {
        QString url;
        QString id;

        bool operator==(const Request &) const = default;
    };
    // What the copy makes of a URL it is handed: its answer, and what opening it then does. `open`
    // runs only once the answer went out to a sender that still waits.
    struct Verdict
    {
        Handover answer;
        std::function<void()> open;
    };

    explicit RunningCopies(QObject *parent = nullptr);
    ~RunningCopies() override;
    Q_DISABLE_COPY_MOVE(RunningCopies)

    // Every running copy other than this process.
    [[nodiscard]] virtual QList<std::shared_ptr<RunningCopy>> others() = 0;

    // Lists the running copies and then listens, as one step under a lock that
    // every copy of this user takes for it: of copies launched together each
    // finds every one that joined before it and none that joined after, so
    // the newest is decided once and only the last one to join is never asked
    // to quit. Failures are logged.
    virtual Joined join(Join how) = 0;

    // The copies that ran when this process joined and started listening,
    // newest first: the ones a plain launch takes over. Empty before.
    [[nodiscard]] virtual QList<std::shared_ptr<RunningCopy>> olderCopies() = 0;

    // Hands URLs to a running copy, newest first, waiting at most `timeoutMs`
    // for their answers; one outcome per URL, in order. A URL that cannot
    // be sent does not keep the others from going, each once.
    [[nodiscard]] virtual QList<Handover> forwardURLs(const QList<Request> &requests, int timeoutMs) = 0;
    // The same, each URL with an id of its own.
    [[nodiscard]] QList<Handover> forwardURLs(const QStringList &urls, int timeoutMs);

    // Judges a URL another process handed this copy (main thread); installed by whoever opens URLs.
    // Without it every URL is refused.
    std::function<Verdict(const QString &url)> judgeURL;

Q_SIGNALS:
    // A newer copy asks this one to quit.
    void quitRequested();
};

// Requests for `urls`, each with a new id; none (and a warning) when the random source fails.
[[nodiscard]] std::optional<QList<RunningCopies::Request>> requestsFor(const QStringList &urls);

// Local sockets in the user's private runtime folder.
[[nodiscard]] std::unique_ptr<RunningCopies> makeSystemRunningCopies();

} // namespace brevane
