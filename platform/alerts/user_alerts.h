#pragma once

#include <QString>

#include <memory>

namespace brevane {

// The warning alerts the application raises on its own (a settings file that
// could not be saved or read, a password that failed to save). The application
// context holds the one in use (the desktop notification form, DBusUserAlerts)
// and lends it as a std::weak_ptr to whatever queues an alert from another
// thread, so that an alert still queued when the context goes is dropped
// rather than shown through a dangling reference. Used on the main thread only.
class UserAlerts
{
public:
    virtual ~UserAlerts() = default;

    // Shows a warning with a short message and a longer informative text. Never
    // waits for the person to answer, and never waits long for the desktop.
    virtual void showWarning(const QString &message, const QString &informative) = 0;
};

// Warnings written to the log only: what a context has until it is given the
// desktop's form, so that a run without a desktop still keeps the text.
class LoggedUserAlerts : public UserAlerts
{
public:
    void showWarning(const QString &message, const QString &informative) override;
};

// Shows the warning through `alerts` if they are still there. Main thread only.
void showWarning(const std::weak_ptr<UserAlerts> &alerts, const QString &message, const QString &informative);

} // namespace brevane
