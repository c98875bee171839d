#pragma once

#include <QString>

#include <memory>

namespace brevane {

// The warning alerts the application raises on its own (a settings file that
// could not be saved or read, a password that failed to save). The application
// context holds the one in use (the desktop notification form, DBusUserAlerts);
// used on the main thread only.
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

// The instance in use: the one set last, or the desktop notification form
// (DBusUserAlerts on the session bus) until one is set.
[[nodiscard]] UserAlerts &userAlerts();
// Replaces the process-wide instance; a null pointer restores the default.
void setUserAlerts(std::shared_ptr<UserAlerts> alerts);

} // namespace brevane
