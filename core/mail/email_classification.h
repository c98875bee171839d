#pragma once

#include "core/mail/sender_auth.h"

#include <QString>
#include <QStringList>

namespace brevane {

// What one new message is to the e-mail watcher: mail from a VIP, a one-time code, or nothing of
// interest. A VIP's mail that carries a code is VIP mail; a DMARC failure takes the VIP standing
// away but not the code.
struct EmailClassification
{
    enum class Kind {
        otp,
        vip,
        ignored,
    };
    Kind kind = Kind::ignored;
    // The code, for `otp` only.
    QString code;

    bool operator==(const EmailClassification &) const = default;

    // `sender` is the bare From address, `subject` the decoded subject, `vips` the mailbox's VIP
    // entries, `auth` the DMARC verdict of the message. First match wins: VIP, code, nothing.
    [[nodiscard]] static EmailClassification classify(
        const QString &sender, const QString &subject, const QStringList &vips, SenderAuth auth);
};

} // namespace brevane
