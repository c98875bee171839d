#pragma once

#include "platform/instances/running_copies.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace brevane {

// One scripted other copy: records the requests it gets; a test decides when it
// has ended (`terminated`), or lets a polite request end it (`endsOnTerminate`).
class FakeRunningCopy final : public RunningCopy
{
public:
    explicit FakeRunningCopy(qint64 processId, bool endsWhenAsked = false)
        : pid(processId)
        , endsOnTerminate(endsWhenAsked)
    { }

    [[nodiscard]] qint64 processIdentifier() const override { return pid; }
    void terminate() override
    {
        ++terminateCalls;
        if (endsOnTerminate)
            terminated = true;
    }
    [[nodiscard]] bool isTerminated() override
    {
        ++isTerminatedCalls;
        return terminated;
    }
    // Counted even when it has ended, so a test sees a needless force.
    void forceTerminate() override
    {
        ++forceTerminateCalls;
        terminated = true;
    }

    qint64 pid = 0;
    bool endsOnTerminate = false;
    bool terminated = false;
    int terminateCalls = 0;
    int isTerminatedCalls = 0;
    int forceTerminateCalls = 0;
};

// Running copies a test lists by hand (`copies`, found by others() and
// olderCopies() alike). Records join() calls and every batch of forwarded
// URLs; quitRequested is emitted by the test through requestQuit().
class FakeRunningCopies final : public RunningCopies
{
public:
    using RunningCopies::RunningCopies;

    [[nodiscard]] QList<std::shared_ptr<RunningCopy>> others() override
    {
        ++othersCalls;
        QList<std::shared_ptr<RunningCopy>> list;
        for (const auto &copy : copies)
            list.append(copy);
        return list;
    }

    Joined join(Join how) override
    {
        joins.append(how);
        return joinResult;
    }

    // As if `copies` ran when this process joined.
    [[nodiscard]] QList<std::shared_ptr<RunningCopy>> olderCopies() override { return others(); }

    using RunningCopies::forwardURLs;
    [[nodiscard]] QList<Handover> forwardURLs(const QList<Request> &requests, int timeoutMs) override
    {
        QStringList urls;
        for (const Request &request : requests)
            urls.append(request.url);
        forwarded.append(urls);
        forwardTimeouts.append(timeoutMs);
        return QList<Handover>(requests.size(), forwardResult);
    }

    void requestQuit() { Q_EMIT quitRequested(); }

    // Every URL forwarded, in order, over all calls.
    [[nodiscard]] QStringList forwardedURLs() const
    {
        QStringList all;
        for (const auto &batch : forwarded)
            all += batch;
        return all;
    }

    QList<std::shared_ptr<FakeRunningCopy>> copies;
    Joined joinResult = Joined::listening;
    Handover forwardResult = Handover::taken;
    // Calls of others() and olderCopies().
    int othersCalls = 0;
    QList<Join> joins;
    QList<QStringList> forwarded;
    QList<int> forwardTimeouts;
};

} // namespace brevane
