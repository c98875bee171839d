#pragma once

#include <QString>

namespace brevane {

// A VIP as the user keeps them: who to show and the handle to recognise them by.
// The list is ordered and the first matching entry wins.
struct VIPEntry
{
    QString name;
    // The phone number or e-mail address as the user entered it, matched loosely (VIPMatcher).
    QString handle;
    // The user's own number or address: texts to oneself arrive from it.
    bool isSelf = false;

    bool operator==(const VIPEntry &) const = default;
};

} // namespace brevane
