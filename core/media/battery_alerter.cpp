/*
 * Decides when a battery reading deserves a card and builds that card. Each check tests a reading
 * against its limits, then a latch that stops repeats, sets the latch and hands the card to
 * `post`. The low, critical, full and heat latches live in the object and start clear with it,
 * while the health one sits behind callbacks. Alerts and the Preferences samples both go through
 * `card`, so their wording and look stay the same.
 */
#include "core/media/battery_alerter.h"

#include <QStringList>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

enum class Kind { low, critical, full, health, hot };

// The suffix comes first: with 12 minutes left the critical card reads "Connect the charger. About
// 12m left." The plain battery sentence appears only when there is neither suffix nor time, so the
// low card still has a message.
QString subtitle(std::optional<qint64> minutesRemaining, const std::optional<QString> &suffix)
{
    QStringList parts;
    if (suffix)
        parts.append(*suffix);
    if (minutesRemaining && *minutesRemaining >= 1)
        parts.append(u"About "_s + BatteryAlerter::duration(*minutesRemaining) + u" left."_s);
    else if (!suffix)
        parts.append(u"Running on battery."_s);
    return parts.join(u' ');
}

// `figure` is the percentage in the low, critical and health titles, `minutes` serves low and
// critical, and `celsius` serves hot; the other kinds ignore them.
ActivityItem card(
    Kind kind, bool held, qint64 figure = 0, std::optional<qint64> minutes = std::nullopt, double celsius = 0)
{
    ActivityItem item;
    item.emphasized = true;
    item.holdPolicy = held ? HoldPolicy::lowPriority : HoldPolicy::never;
    item.origin = CardOrigin::trusted;
    switch (kind) {
    case Kind::low:
        item.title = u"Battery at %1%"_s.arg(figure);
        item.message = subtitle(minutes, std::nullopt);
        item.symbol = u"battery.25"_s;
        item.duration = 8;
        item.flashStyle = CardFlash::orange;
        item.emphasisTint = CardFlash::orange;
        break;
    case Kind::critical:
        item.title = u"Battery at %1%"_s.arg(figure);
        item.message = subtitle(minutes, u"Connect the charger."_s);
        item.symbol = u"battery.0"_s;
        item.duration = 10;
        item.persistent = true;
        item.flashStyle = CardFlash::red;
        item.emphasisTint = CardFlash::red;
        break;
    case Kind::full:
        item.title = u"Fully charged"_s;
        item.message = u"100%. You can unplug."_s;
        item.symbol = u"battery.100.bolt"_s;
        item.duration = 6;
        item.flashStyle = CardFlash::green;
        item.emphasisTint = CardFlash::green;
        break;
    case Kind::health:
        item.title = u"Battery health at %1%"_s.arg(figure);
        item.message = u"Brevane considers this service range. The Battery window has the details."_s;
        item.symbol = u"bolt.heart"_s;
        item.duration = 10;
        item.flashStyle = CardFlash::orange;
        item.emphasisTint = CardFlash::orange;
        break;
    case Kind::hot:
        item.title = u"Battery running hot"_s;
        item.message = QString::asprintf("%.0f°C. Heavy work or sun, worth a look.", celsius);
        item.symbol = u"thermometer.high"_s;
        item.duration = 8;
        item.flashStyle = CardFlash::orange;
        item.emphasisTint = CardFlash::orange;
        break;
    }
    return item;
}

} // namespace

QString BatteryAlerter::duration(qint64 minutes)
{
    if (minutes < 60)
        return u"%1m"_s.arg(minutes);
    return u"%1h %2m"_s.arg(minutes / 60).arg(minutes % 60);
}

void BatteryAlerter::check(
    const std::optional<BatteryInfo> &info, qint64 warnLevel, qint64 criticalLevel, bool fullAlert, bool held)
{
    // Returns before any latch is touched, so a level of 0, which infoFromDisplayDevice also gives
    // for a percentage that is not finite, changes nothing.
    if (!info || info->percent < 1)
        return;
    // Empty until the first reading, which therefore counts as a change. Only a switch to charging
    // re-arms the level alerts, so a level wavering around a limit on battery fires once.
    if (m_lastCharging != info->charging) {
        if (info->charging) {
            m_firedWarn = false;
            m_firedCritical = false;
        }
        m_lastCharging = info->charging;
    }
    // The full latch follows the charger, not `charging`: a battery that drops and tops up while
    // plugged in is not announced again.
    if (m_lastOnAC != info->onAC) {
        if (!info->onAC)
            m_firedFull = false;
        m_lastOnAC = info->onAC;
    }
    if (info->charging) {
        // With `fullAlert` off the latch stays clear, so turning it on at 100% still posts at the
        // next check.
        if (info->percent >= 100 && fullAlert && !m_firedFull) {
            m_firedFull = true;
            post(card(Kind::full, held));
        }
        return;
    }
    // Critical is tested first and sets both latches. With limits of 20 and 10, a first reading of
    // 8 posts one critical card; without the second latch the next check would add a low card.
    if (info->percent <= criticalLevel && !m_firedCritical) {
        m_firedCritical = true;
        m_firedWarn = true;
        post(card(Kind::critical, held, info->percent, info->minutesRemaining));
    } else if (info->percent <= warnLevel && !m_firedWarn) {
        m_firedWarn = true;
        post(card(Kind::low, held, info->percent, info->minutesRemaining));
    }
}

void BatteryAlerter::checkHealth(const std::optional<BatteryDetail> &detail, bool held)
{
    if (!detail || !detail->healthPercent || *detail->healthPercent >= 80)
        return;
    if (healthNoticeShown())
        return;
    // Marked before posting, so a call back into this method from `post` finds the mark set.
    markHealthNoticeShown();
    post(card(Kind::health, held, *detail->healthPercent));
}

void BatteryAlerter::checkTemperature(const std::optional<BatteryDetail> &detail, qint64 threshold, bool held)
{
    if (threshold < 1 || !detail || !detail->temperatureC)
        return;
    const double celsius = *detail->temperatureC;
    if (m_firedTemp) {
        // Re-arms three degrees below the threshold: at 45 it fires once and waits for 42, so
        // readings swinging between 44 and 46 give one card.
        if (celsius <= double(threshold) - 3.0)
            m_firedTemp = false;
        return;
    }
    if (celsius >= double(threshold)) {
        m_firedTemp = true;
        post(card(Kind::hot, held, 0, std::nullopt, celsius));
    }
}

ActivityItem BatteryAlerter::previewItem(const QString &kind)
{
    if (kind == u"critical"_s)
        return card(Kind::critical, false, 5, 12);
    if (kind == u"full"_s)
        return card(Kind::full, false);
    if (kind == u"health"_s)
        return card(Kind::health, false, 79);
    if (kind == u"hot"_s)
        return card(Kind::hot, false, 0, std::nullopt, 46.0);
    return card(Kind::low, false, 15, 74);
}

} // namespace brevane
