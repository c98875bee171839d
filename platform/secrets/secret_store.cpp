/*
 * Gives each read status a fixed name and builds the three outcomes of a read, so that kind,
 * status, text and detail are set together.
 */
#include "platform/secrets/secret_store.h"

#include <utility>

namespace brevane {

QString secretStatusName(SecretStatus status)
{
    // There is no default case, so a compiler can warn when a new status has no name; a value
    // outside the enum falls out of the switch and reads as "failed".
    switch (status) {
    case SecretStatus::ok:
        return QStringLiteral("ok");
    case SecretStatus::notFound:
        return QStringLiteral("notFound");
    case SecretStatus::serviceUnavailable:
        return QStringLiteral("serviceUnavailable");
    case SecretStatus::locked:
        return QStringLiteral("locked");
    case SecretStatus::denied:
        return QStringLiteral("denied");
    case SecretStatus::decodeError:
        return QStringLiteral("decodeError");
    case SecretStatus::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("failed");
}

SecretReadResult SecretReadResult::found(QString text)
{
    SecretReadResult result;
    result.kind = Kind::found;
    result.text = std::move(text);
    result.status = SecretStatus::ok;
    return result;
}

SecretReadResult SecretReadResult::failed(SecretStatus status, QString detail)
{
    SecretReadResult result;
    result.kind = Kind::failed;
    result.status = status;
    result.detail = std::move(detail);
    return result;
}

SecretReadResult SecretReadResult::missing()
{
    // Relies on the defaults of SecretReadResult's members, which therefore have to describe a
    // missing secret.
    return {};
}

} // namespace brevane
