#pragma once

#include <QString>
#include <QStringList>

namespace brevane {

// Whether a message passed DMARC for the domain of its From address, as the receiving server wrote
// in its Authentication-Results fields. A failure takes the VIP standing away from a message.
enum class SenderAuth {
    pass,
    fail,
    unknown,
};

// `fromAddress` is the bare sender address; `authenticationResults` the values of every
// Authentication-Results field in header order. The first dmarc clause decides; a malformed value
// (an open comment or quoted string) ends the walk with `unknown`. Pure and stateless.
[[nodiscard]] SenderAuth evaluateSenderAuth(
    const QString &fromAddress, const QStringList &authenticationResults);

} // namespace brevane
