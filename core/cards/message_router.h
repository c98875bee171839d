#pragma once

#include "core/cards/message_classification.h"
#include "core/cards/routing_context.h"
#include "core/cards/vip_entry.h"

#include <QList>
#include <QString>

#include <optional>

// What an incoming text is and whether it may surface under the triage mode. Stateless
// and pure, so the Messages watcher calls it on its own queue and the shell on the main
// thread.
namespace brevane::MessageRouter {

// `text` is the already extracted message text; `handle` the other party as Messages
// stores it; `vips` in the user's order.
[[nodiscard]] MessageClassification classify(
    const QString &text, const QString &handle, bool isFromMe, const QList<VIPEntry> &vips);

// The first entry, in list order, whose handle denotes the same person as `handle`.
[[nodiscard]] std::optional<VIPEntry> matchedVIP(const QString &handle, const QList<VIPEntry> &vips);

// Whether a code or an urgent text becomes a card. VIP texts do not come here in
// practice (their card's hold policy decides), but answer by the mode all the same.
[[nodiscard]] bool shouldPresent(const MessageClassification &classification, const RoutingContext &context);

} // namespace brevane::MessageRouter
