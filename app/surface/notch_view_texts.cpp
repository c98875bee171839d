/*
 * Builds the strings and yes-or-no choices for a now-playing strip, a held badge and a preview
 * scene with its one fixed sample card. Two predicates split a given card between shown and held
 * by the triage mode, and the preview's spoken text asks them in turn, so its words agree with the
 * scene.
 */
#include "app/surface/notch_view_texts.h"

#include "core/cards/triage_mode.h"
#include "core/surface/panel_metrics.h"

#include <QLocale>
#include <QVariantMap>

namespace brevane {

NotchViewTexts::NotchViewTexts(QObject *parent)
    : QObject(parent)
{ }

NotchViewTexts::~NotchViewTexts() = default;

QString NotchViewTexts::peekStripLabel(const QVariant &info)
{
    const QVariantMap map = info.toMap();
    // An invalid variant, or one that holds no map, converts to an empty map and so gives an empty
    // label.
    if (map.isEmpty())
        return {};
    const QString title = map.value(QStringLiteral("title")).toString();
    const QString artist = map.value(QStringLiteral("artist")).toString();
    if (artist.isEmpty())
        return QStringLiteral("Now playing: %1").arg(title);
    // One arg() call fills both places in a single pass, so a title containing "%2" stays as it
    // is; chained calls would put the artist there.
    return QStringLiteral("Now playing: %1 by %2").arg(title, artist);
}

ActivityItem NotchViewTexts::sampleItem()
{
    // One card for the life of the process, so that every preview shows the same id.
    static const ActivityItem sample {
        .title = QStringLiteral("Maya"),
        .message = QStringLiteral("Landed early. Call me when you're free?"),
        .symbol = QStringLiteral("message.fill"),
        .duration = 6,
        .persistent = true,
        .replyHandle = QStringLiteral("+15550100"),
        .holdPolicy = HoldPolicy::never,
        .emphasized = true,
        .origin = CardOrigin::trusted,
        .flashStyle = std::nullopt,
        .emphasisTint = CardFlash::red,
    };
    return sample;
}

CardPresentation NotchViewTexts::sampleCard()
{
    return CardPresentation(sampleItem());
}

bool NotchViewTexts::previewShowsCard(const QString &mode, bool hasCard)
{
    return hasCard && triageModeFromRawValue(mode) != TriageMode::silent;
}

bool NotchViewTexts::previewHoldsCard(const QString &mode, bool hasCard)
{
    return hasCard && triageModeFromRawValue(mode) == TriageMode::silent;
}

QString NotchViewTexts::previewAccessibilityText(
    const QString &mode, bool hasCard, const QString &cardTitle, int heldCount)
{
    // Without a card both checks fail and the idle text at the end is returned.
    if (previewShowsCard(mode, hasCard))
        return QStringLiteral("Preview: a card from %1 pinned in the notch").arg(cardTitle);
    if (previewHoldsCard(mode, hasCard)) {
        // Only a count of exactly one drops the "s": 1 gives "1 card", 0 gives "0 cards".
        return QStringLiteral("Preview: Silent mode holding %1 card%2")
            .arg(QString::number(heldCount), heldCount == 1 ? QString() : QStringLiteral("s"));
    }
    return QStringLiteral("Preview: the notch, idle");
}

double NotchViewTexts::stripWidth(double panelWidth)
{
    return PanelMetrics::stripWidth(panelWidth);
}

QString NotchViewTexts::heldBadgeText(int heldCount)
{
    // Unlike the count in the spoken text, this one follows the default locale: 1200 reads "1,200
    // held" in US English.
    return QStringLiteral("%1 held").arg(QLocale().toString(heldCount));
}

} // namespace brevane
