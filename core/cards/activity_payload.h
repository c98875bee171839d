#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace brevane {

// The JSON body with which a script posts a card to the local HTTP API. Only
// decoded here; turning it into a card (limits, defaults, cleaning) is the
// local API's business. Absent and JSON null both leave a field empty.
struct ActivityPayload
{
    QString title = {};
    std::optional<QString> message = std::nullopt;
    // Used when "message" is absent or blank.
    std::optional<QString> body = std::nullopt;
    std::optional<QString> symbol = std::nullopt;
    // Seconds; integers are accepted.
    std::optional<double> duration = std::nullopt;
    std::optional<bool> persistent = std::nullopt;
    std::optional<QString> replyHandle = std::nullopt;
    std::optional<QString> openURL = std::nullopt;
    // "urgent" or anything else.
    std::optional<QString> priority = std::nullopt;

    bool operator==(const ActivityPayload &) const = default;

    // Strict: the body must be one JSON object with a string "title"; a known key
    // holding another JSON type (0/1 for "persistent", a string for "duration")
    // rejects the whole body. Unknown keys are ignored.
    [[nodiscard]] static std::optional<ActivityPayload> decode(const QByteArray &json);
};

} // namespace brevane
