/*
 * Words the live activities for display and for screen readers. accessibilityLabel() calls
 * spokenText() once for each kind in the order given, and missing names, titles or phase labels
 * get a general word so that the sentence stays whole.
 */
#include "core/surface/live_activity_texts.h"

#include <QStringList>

namespace brevane::LiveActivityTexts {

QString heldCount(int vipCount)
{
    return vipCount < 100 ? QString::number(vipCount) : QStringLiteral("99+");
}

QString spokenText(LiveActivityKind kind, const Values &values)
{
    switch (kind) {
    case LiveActivityKind::vipWaiting: {
        // Only a missing name is replaced; one that is present but empty stays empty.
        const QString name = values.latestVIPName.value_or(QStringLiteral("a VIP"));
        if (values.vipCount == 1)
            return QStringLiteral("A message from ") + name + QStringLiteral(" is waiting");
        return QString::number(values.vipCount) + QStringLiteral(" VIP messages waiting, latest from ")
            + name;
    }
    case LiveActivityKind::meetingSoon:
        return values.meetingTitle.value_or(QStringLiteral("A meeting")) + QStringLiteral(" starts soon");
    case LiveActivityKind::timer: {
        // The conditional binds more loosely than +, so " left" belongs to the timer branch alone:
        // "Stopwatch at 05:00", but "Work, 05:00 left".
        QString text = values.stopwatch ? QStringLiteral("Stopwatch at ") + values.clock
                                        : values.phaseLabel.value_or(QStringLiteral("Timer"))
                + QStringLiteral(", ") + values.clock + QStringLiteral(" left");
        // Applies to the stopwatch and the timer alike.
        if (values.paused)
            text += QStringLiteral(", paused");
        return text;
    }
    case LiveActivityKind::music:
        return values.musicPlaying ? QStringLiteral("Music playing") : QStringLiteral("Music paused");
    }
    return QString();
}

QString accessibilityLabel(const QList<LiveActivityKind> &kinds, const Values &values)
{
    QStringList parts;
    parts.reserve(kinds.size());
    for (LiveActivityKind kind : kinds)
        parts.append(spokenText(kind, values));
    return parts.join(QStringLiteral(". "));
}

} // namespace brevane::LiveActivityTexts
