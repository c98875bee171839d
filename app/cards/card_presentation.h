#pragma once

#include "core/cards/activity_item.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace brevane {

// One card as the card view draws it: the finished texts, colours and the
// choice of controls, computed here so that the view only binds. A plain value
// handed to QML (ActivityModel::currentCard, the notch preview's scenes); the
// card itself rides along for the actions, which need its handle, link and
// mail reference. Built and read on the main thread.
class CardPresentation
{
    Q_GADGET
    QML_VALUE_TYPE(cardPresentation)

    Q_PROPERTY(bool valid READ valid CONSTANT FINAL)
    Q_PROPERTY(QString id READ id CONSTANT FINAL)
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString message READ message CONSTANT FINAL)
    Q_PROPERTY(bool hasMessage READ hasMessage CONSTANT FINAL)
    Q_PROPERTY(QString symbol READ symbol CONSTANT FINAL)
    Q_PROPERTY(QUrl imageSource READ imageSource CONSTANT FINAL)
    Q_PROPERTY(bool persistent READ persistent CONSTANT FINAL)
    Q_PROPERTY(bool emphasized READ emphasized CONSTANT FINAL)
    Q_PROPERTY(QColor sheetColor READ sheetColor CONSTANT FINAL)
    Q_PROPERTY(QColor primaryColor READ primaryColor CONSTANT FINAL)
    Q_PROPERTY(QColor secondaryColor READ secondaryColor CONSTANT FINAL)
    Q_PROPERTY(QColor accentColor READ accentColor CONSTANT FINAL)
    Q_PROPERTY(bool showsSymbolTile READ showsSymbolTile CONSTANT FINAL)
    Q_PROPERTY(bool isAutomation READ isAutomation CONSTANT FINAL)
    Q_PROPERTY(QString viaText READ viaText CONSTANT FINAL)
    Q_PROPERTY(QString viaAccessibleName READ viaAccessibleName CONSTANT FINAL)
    Q_PROPERTY(QString textAccessibleName READ textAccessibleName CONSTANT FINAL)
    Q_PROPERTY(bool hasReplyHandle READ hasReplyHandle CONSTANT FINAL)
    Q_PROPERTY(QString replyDraft READ replyDraft CONSTANT FINAL)
    Q_PROPERTY(bool hasOpenButton READ hasOpenButton CONSTANT FINAL)
    Q_PROPERTY(QString openButtonLabel READ openButtonLabel CONSTANT FINAL)
    // Said in place of an open button when nothing here opens the card's link; "" otherwise.
    Q_PROPERTY(QString unopenableText READ unopenableText CONSTANT FINAL)
    Q_PROPERTY(bool hasEmailButtons READ hasEmailButtons CONSTANT FINAL)
    Q_PROPERTY(QVariantList timerButtons READ timerButtons CONSTANT FINAL)
    Q_PROPERTY(bool hasCopyButton READ hasCopyButton CONSTANT FINAL)
    Q_PROPERTY(QString copyLabel READ copyLabel CONSTANT FINAL)
    Q_PROPERTY(QString copyAccessibleName READ copyAccessibleName CONSTANT FINAL)

public:
    // Which bottom row a card shows; the first that applies wins.
    enum class BottomRow {
        none,
        reply,
        openAndMail,
        timer,
        copy,
    };
    Q_ENUM(BottomRow)

    CardPresentation() = default;
    explicit CardPresentation(ActivityItem item);

    [[nodiscard]] const std::optional<ActivityItem> &item() const { return m_item; }

    [[nodiscard]] bool valid() const { return m_item.has_value(); }
    [[nodiscard]] QString id() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString message() const;
    [[nodiscard]] bool hasMessage() const;
    [[nodiscard]] QString symbol() const;
    // The contact photo as a file URL; empty without an image path. A file that
    // does not load leaves the symbol in place (the view shows it while the image is not ready).
    [[nodiscard]] QUrl imageSource() const;
    [[nodiscard]] bool persistent() const;
    [[nodiscard]] bool emphasized() const;
    // The emphasis tint of an emphasised card, else black.
    [[nodiscard]] QColor sheetColor() const;
    [[nodiscard]] QColor primaryColor() const;
    [[nodiscard]] QColor secondaryColor() const;
    [[nodiscard]] QColor accentColor() const;
    // The soft tile behind the symbol, drawn on plain cards only.
    [[nodiscard]] bool showsSymbolTile() const;
    [[nodiscard]] bool isAutomation() const;
    // "via " and the label; empty when there is no label.
    [[nodiscard]] QString viaText() const;
    [[nodiscard]] QString viaAccessibleName() const;
    // What the combined text column says: title, automation badge, text, source.
    [[nodiscard]] QString textAccessibleName() const;
    [[nodiscard]] bool hasReplyHandle() const;
    // What the reply field starts with; empty for a card's first reply.
    [[nodiscard]] QString replyDraft() const;
    // Only when the link parses as a URL, or the card starts an app.
    [[nodiscard]] bool hasOpenButton() const;
    [[nodiscard]] QString openButtonLabel() const;
    [[nodiscard]] QString unopenableText() const;
    [[nodiscard]] QUrl openURL() const;
    [[nodiscard]] bool hasEmailButtons() const;
    // One map per timer button in list order: "action" (the raw name), "label", "symbol".
    [[nodiscard]] QVariantList timerButtons() const;
    [[nodiscard]] bool hasCopyButton() const;
    [[nodiscard]] QString copyLabel() const;
    [[nodiscard]] QString copyAccessibleName() const;

    // The bottom row with the host's `showReply`.
    [[nodiscard]] BottomRow bottomRow(bool showReply) const;
    // Its name for the view: "none", "reply", "openAndMail", "timer" or "copy".
    Q_INVOKABLE QString bottomRowName(bool showReply) const;
    // Whether the card, hanging from the notch, takes the pointer there: a
    // persistent card always (its dismiss button), any other card while it
    // shows a control, so that every button a person sees can be pressed. A
    // card without one lets clicks through to what lies beneath.
    Q_INVOKABLE bool takesPointer(bool showReply) const;

    // The queue badge for `count` cards waiting behind this one.
    Q_INVOKABLE static QString queueBadgeText(int count);
    Q_INVOKABLE static QString queueBadgeToolTip(int count);
    Q_INVOKABLE static QString queueBadgeAccessibleName(int count);

    bool operator==(const CardPresentation &) const = default;

private:
    std::optional<ActivityItem> m_item;
};

// The emphasis colour of `tint`.
[[nodiscard]] QColor cardEmphasisColor(CardFlash tint);
// The timer action's raw name ("startWork", "skipBreak", "stop").
[[nodiscard]] QString rawValue(TimerCardAction action);
[[nodiscard]] std::optional<TimerCardAction> timerCardActionFromRawValue(QStringView raw);

} // namespace brevane
