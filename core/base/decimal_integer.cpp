/*
 * Parses a signed decimal by building it as a negative number and flipping the sign at the end,
 * refusing a digit before it could overflow.
 */
#include "core/base/decimal_integer.h"

#include <limits>

namespace brevane::DecimalInteger {

std::optional<qint64> parse(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Accumulate towards the negative side, which holds one value more than the positive side.
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    qint64 result = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Division truncates towards zero. With result at -922337203685477580, digit 8 gives that
        // same bound and passes, reaching exactly kMin; digit 9 gives a bound ending in 579 and is
        // refused.
        if (result < (kMin + digit) / 10)
            return std::nullopt;
        result = result * 10 - digit;
    }
    if (negative)
        return result;
    // The minimum has no positive counterpart, so negating it would overflow.
    if (result == kMin)
        return std::nullopt;
    return -result;
}

} // namespace brevane::DecimalInteger
