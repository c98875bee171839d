/*
 * Returns random bytes from OpenSSL, or nothing on failure.
 */
#include "platform/crypto/secure_random.h"

#include <limits>
#include <openssl/rand.h>

namespace brevane::SecureRandom {

std::optional<QByteArray> bytes(qsizetype count)
{
    // RAND_bytes takes an int length, so a larger count is refused rather than narrowed.
    if (count < 0 || count > std::numeric_limits<int>::max())
        return std::nullopt;
    QByteArray out(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), static_cast<int>(count)) != 1)
        return std::nullopt;
    return out;
}

} // namespace brevane::SecureRandom
