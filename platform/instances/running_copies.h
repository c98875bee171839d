#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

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
    explicit RunningCopies(QObject *parent = nullptr);
    ~RunningCopies() override;
    Q_DISABLE_COPY_MOVE(RunningCopies)

    // Every running copy other than this process.
    [[nodiscard]] virtual QList<std::shared_ptr<RunningCopy>> others() = 0;

    // Makes this process a running copy that others can find and talk to;
    // false (logged) when it could not.
    virtual bool listen() = 0;

    // Hands URLs to a running copy, waiting at most `timeoutMs` for it to take
    // them; false when no copy runs or none took them.
    [[nodiscard]] virtual bool forwardURLs(const QStringList &urls, int timeoutMs) = 0;

Q_SIGNALS:
    // A newer copy asks this one to quit.
    void quitRequested();
    // Another process handed this copy a URL to open.
    void openURLRequested(const QString &url);
};

// Local sockets in the user's private runtime folder.
[[nodiscard]] std::unique_ptr<RunningCopies> makeSystemRunningCopies();

} // namespace brevane
