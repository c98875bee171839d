/*
 * Formats seconds as text for the timer. The two clock forms first reduce their input to a whole
 * count and split that with integer division, so no field can round up to 60.
 */
#include "core/calendar/timer_clock_format.h"

#include <cmath>
#include <cstdint>

namespace brevane::TimerClockFormat {

namespace {

// Values beyond a 64-bit count never come from the timer; they are held so the conversion stays defined.
qint64 wholeCount(double value)
{
    // Casting NaN or a value beyond the 64-bit range to an integer is undefined, so both are
    // caught before the cast.
    if (std::isnan(value) || value < 0)
        return 0;
    if (value >= 9.0e18)
        return INT64_C(9000000000000000000);
    return static_cast<qint64>(value);
}

} // namespace

QString string(double seconds, bool countdown)
{
    // 59.2 seconds gives 1:00 as a countdown and 0:59 as a running time.
    const qint64 s = wholeCount(countdown ? std::ceil(seconds) : std::floor(seconds));
    if (s < 3600)
        return QString::asprintf(
            "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
        static_cast<long long>(s % 3600 / 60), static_cast<long long>(s % 60));
}

QString stopwatch(double seconds)
{
    const double positive = std::isnan(seconds) || seconds < 0 ? 0 : seconds;
    // Counts hundredths: 65.309 seconds becomes 6530, shown as 1:05.30, and 360000 make an hour.
    const qint64 c = wholeCount(std::floor(positive * 100));
    const auto ll = [](qint64 v) { return static_cast<long long>(v); };
    if (c < 360000)
        return QString::asprintf("%lld:%02lld.%02lld", ll(c / 6000), ll(c / 100 % 60), ll(c % 100));
    return QString::asprintf(
        "%lld:%02lld:%02lld.%02lld", ll(c / 360000), ll(c / 6000 % 60), ll(c / 100 % 60), ll(c % 100));
}

QString duration(double seconds)
{
    // Rounding comes before the split into hours, so 3570 seconds (59.5 minutes) reads "1 h", not
    // "60 min".
    const auto m = static_cast<qint64>(std::round(seconds / 60));
    if (m < 60)
        return QString::number(m) + QStringLiteral(" min");
    const qint64 h = m / 60;
    const qint64 r = m % 60;
    if (r == 0)
        return QString::number(h) + QStringLiteral(" h");
    return QString::number(h) + QStringLiteral(" h ") + QString::number(r) + QStringLiteral(" min");
}

} // namespace brevane::TimerClockFormat
