/*
 * Stands in for the login services with plain fields: status queries return what the test stored,
 * while the register and unregister methods log their name in calls and then move those fields as
 * a success would. An error set beforehand is returned instead, with the state left as it was.
 */
#pragma once

#include "platform/login/login_services.h"

#include <QStringList>

namespace brevane {

// Login services whose answers a test sets; it lists the calls that change something.
class FakeLoginServices final : public LoginServices
{
public:
    QByteArray definition = "[Service]\nExecStart=/opt/brevane\n";
    LoginServiceStatus unit = LoginServiceStatus::notRegistered;
    LoginServiceStatus loginItem = LoginServiceStatus::notRegistered;
    // What hasJob() answers, and whether registering makes the job present.
    JobCheck job = JobCheck::absent;
    // With this false, registerUnit() still succeeds and enables the unit, but hasJob() keeps
    // answering as before.
    bool registrationTakes = true;
    std::optional<QString> unitError;
    std::optional<QString> loginItemError;
    QStringList calls;

    QByteArray unitDefinition() const override { return definition; }
    LoginServiceStatus unitStatus() override { return unit; }
    std::optional<QString> registerUnit() override
    {
        // Logged before the error check, so a refused registration still shows in the list.
        calls << QStringLiteral("registerUnit");
        if (unitError)
            return unitError;
        unit = LoginServiceStatus::enabled;
        if (registrationTakes && job == JobCheck::absent)
            job = JobCheck::present;
        return std::nullopt;
    }
    void unregisterUnit() override
    {
        calls << QStringLiteral("unregisterUnit");
        // Only an enabled unit goes back to notRegistered; a different status set by the test
        // survives the call.
        if (unit == LoginServiceStatus::enabled)
            unit = LoginServiceStatus::notRegistered;
        if (job == JobCheck::present)
            job = JobCheck::absent;
    }
    JobCheck hasJob() override { return job; }
    LoginServiceStatus loginItemStatus() override { return loginItem; }
    std::optional<QString> registerLoginItem() override
    {
        calls << QStringLiteral("registerLoginItem");
        if (loginItemError)
            return loginItemError;
        loginItem = LoginServiceStatus::enabled;
        return std::nullopt;
    }
    void unregisterLoginItem() override
    {
        calls << QStringLiteral("unregisterLoginItem");
        loginItem = LoginServiceStatus::notRegistered;
    }
};

} // namespace brevane
