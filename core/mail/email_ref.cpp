/*
 * Mixes both fields that equality compares, so equal references hash alike.
 */
#include "core/mail/email_ref.h"

#include <QHashFunctions>

namespace brevane {

size_t qHash(const EmailRef &ref, size_t seed) noexcept
{
    return qHashMulti(seed, ref.accountID, ref.uid);
}

} // namespace brevane
