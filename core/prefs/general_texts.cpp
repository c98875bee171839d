/*
 * Builds the General pane's sentences from stored settings and passed-in values, keeping no state.
 * The help under the opening picker asks the same peek rule as the toggle, so the two agree on
 * when a peek can happen.
 */
#include "core/prefs/general_texts.h"

#include "core/cards/relative_date.h"
#include "core/surface/open_policy.h"

namespace brevane::GeneralTexts {

using namespace Qt::StringLiterals;

bool peekApplies(const QString &openMode, double hoverDelay)
{
    if (openMode == u"click")
        return true;
    // A mode that is neither "click" nor "delay" has no waiting time in which to peek, so the
    // answer is false.
    return openMode == u"delay" && OpenPolicy::peeksWhileWaiting(hoverDelay);
}

QString openModeHelp(const QString &openMode, double hoverDelay)
{
    const QString dragged = u"A dragged file always opens it."_s;
    if (openMode == u"delay") {
        const QString rests = u"Opens once the pointer rests on the notch, so passing by leaves it shut."_s;
        if (peekApplies(openMode, hoverDelay))
            return rests + u' ' + dragged;
        return rests + u" Under half a second there's no now-playing peek. "_s + dragged;
    }
    if (openMode == u"click")
        return u"Opens when you click the notch. Hovering only peeks. "_s + dragged;
    // Any other stored mode, an unknown one included, is described as opening at once.
    return u"Opens the moment the pointer reaches the notch. "_s + dragged;
}

QString delayValueText(double hoverDelay)
{
    // Two decimals after clamping: a stored 0.25 within the allowed range reads "0.25 s".
    return QString::asprintf("%.2f s", OpenPolicy::clampedDelay(hoverDelay));
}

QString delayAccessibleValue(double hoverDelay)
{
    return QString::asprintf("%.2f seconds", hoverDelay);
}

QString updateStatusLine(
    const QString &version, const std::optional<QDateTime> &lastCheck, const QDateTime &now)
{
    const QString head = u"Brevane "_s + version;
    if (!lastCheck)
        return head + u" \u00B7 not checked yet"_s;
    // The current time is passed in, so the same arguments can be checked against a fixed clock.
    return head + u" \u00B7 last checked "_s + RelativeDate::text(*lastCheck, now);
}

QString packageManagedStatusLine(const QString &version)
{
    return u"Brevane "_s + version + u" \u00B7 updates come through your package manager"_s;
}

QString displayLabel(const QString &name, bool hasNotch)
{
    return hasNotch ? name + u" (notch)"_s : name;
}

QString keepHistoryNote(int limit)
{
    return u"Keeps the last "_s + QString::number(limit)
        + u" cards on this computer, in Recent Notifications, so an accidental dismiss isn't lost."_s;
}

} // namespace brevane::GeneralTexts
