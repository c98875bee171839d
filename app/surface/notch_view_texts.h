#pragma once

#include "app/cards/card_presentation.h"
#include "core/cards/activity_item.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace brevane {

// The finished texts and choices of the smaller notch views (the peek strip's
// spoken label, the notch preview's scene, label and held badge), so that the
// QML only binds. Stateless; the QML engine makes the one instance on the main
// thread.
class NotchViewTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit NotchViewTexts(QObject *parent = nullptr);
    ~NotchViewTexts() override;
    Q_DISABLE_COPY_MOVE(NotchViewTexts)

    // "Now playing: " + title, then " by " + artist when there is a non-empty
    // artist. `info` is NowPlayingModel's map; empty without a track.
    [[nodiscard]] Q_INVOKABLE static QString peekStripLabel(const QVariant &info);

    // The notch preview's sample card: Maya's early landing, persistent and emphasised.
    [[nodiscard]] static ActivityItem sampleItem();
    [[nodiscard]] Q_INVOKABLE static brevane::CardPresentation sampleCard();

    // The preview pins a given card under the notch in every mode but silent,
    // where it holds it instead. `mode` is a triage mode's raw value (an unknown
    // one counts as not silent); `hasCard` whether a card is given.
    [[nodiscard]] Q_INVOKABLE static bool previewShowsCard(const QString &mode, bool hasCard);
    [[nodiscard]] Q_INVOKABLE static bool previewHoldsCard(const QString &mode, bool hasCard);
    // What a screen reader says of the preview.
    [[nodiscard]] Q_INVOKABLE static QString previewAccessibilityText(
        const QString &mode, bool hasCard, const QString &cardTitle, int heldCount);
    // The black header strip's width over a panel `panelWidth` wide.
    [[nodiscard]] Q_INVOKABLE static double stripWidth(double panelWidth);
    // The held badge: the count followed by " held".
    [[nodiscard]] Q_INVOKABLE static QString heldBadgeText(int heldCount);
};

} // namespace brevane
