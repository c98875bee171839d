/*
 * Builds a card from a loosely typed map: the id and up to two texts come from the caller, the
 * rest is fixed here.
 */
#include "core/cards/test_card.h"

namespace brevane {

namespace {

std::optional<QString> text(const QVariantMap &userInfo, const QString &key)
{
    // A missing key gives an invalid QVariant, which fails the type check too. An empty string
    // passes, so an empty title stays empty.
    const QVariant value = userInfo.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

ActivityItem testCard(const QVariantMap &userInfo, const QUuid &id)
{
    ActivityItem card;
    card.id = id;
    card.title = text(userInfo, QStringLiteral("title")).value_or(QStringLiteral("Brevane"));
    card.message = text(userInfo, QStringLiteral("message"));
    card.symbol = QStringLiteral("message.fill");
    card.duration = 8;
    card.persistent = false;
    card.holdPolicy = HoldPolicy::never;
    card.origin = CardOrigin::trusted;
    card.sound = std::nullopt;
    return card;
}

} // namespace brevane
