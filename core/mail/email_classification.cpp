/*
 * Runs the sender and DMARC test first and searches the subject for a code only when that fails,
 * so a VIP result leaves the code empty.
 */
#include "core/mail/email_classification.h"

#include "core/cards/otp_detector.h"
#include "core/mail/email_vip_match.h"

namespace brevane {

EmailClassification EmailClassification::classify(
    const QString &sender, const QString &subject, const QStringList &vips, SenderAuth auth)
{
    if (auth != SenderAuth::fail && EmailVIPMatch::matches(sender, vips))
        return {Kind::vip, {}};
    if (const std::optional<QString> code = OTPDetector::detect(subject))
        return {Kind::otp, *code};
    return {Kind::ignored, {}};
}

} // namespace brevane
