#pragma once

#include <QString>

namespace brevane {

// A snapshot of the AI reply-suggestion settings, taken from the AI store and
// handed to a suggestion request. `apiKey` is empty unless the stored key is
// bound to this base URL's endpoint. A plain value, safe on any thread.
struct AIConfig
{
    bool enabled = false;
    QString baseURL = {};
    QString apiKey = {};
    QString model = {};

    // Switched on, with a key, a base URL and a model that are not blank (spaces
    // and tabs aside), and a base URL the endpoint rules accept (https, or plain
    // http to this machine).
    [[nodiscard]] bool isConfigured() const;

    bool operator==(const AIConfig &) const = default;
};

} // namespace brevane
