/*
 * Translates one ActivityItem into what the card view draws: texts, colours, button labels and the
 * row of controls at the bottom. The item is optional, and without one the getters give empty or
 * unemphasized values, so a view can bind to them while no card is current. bottomRow() chooses a
 * single row by priority, and bottomRowName() and takesPointer() build on that choice. The timer
 * action names are written and read back through the same function, so a pressed button can be
 * turned into its action again.
 */
#include "app/cards/card_presentation.h"

#include "app/base/palette.h"
#include "core/cards/automation_card_policy.h"

#include <QVariantMap>

#include <utility>

namespace brevane {

namespace {

const QString kAutomationAccessibleName = QStringLiteral("Posted by an automation on this computer");

// Missing and empty text count alike, so an empty message, image path or via label draws nothing.
bool present(const std::optional<QString> &text)
{
    return text.has_value() && !text->isEmpty();
}

} // namespace

QColor cardEmphasisColor(CardFlash tint)
{
    switch (tint) {
    case CardFlash::red:
        return Palette::emphasisRed();
    case CardFlash::orange:
        return Palette::emphasisOrange();
    case CardFlash::green:
        return Palette::emphasisGreen();
    }
    // Reached only by a value outside the enum; red stands in. Leaving out a default case lets the
    // compiler warn when a new tint is not handled.
    return Palette::emphasisRed();
}

QString rawValue(TimerCardAction action)
{
    switch (action) {
    case TimerCardAction::startWork:
        return QStringLiteral("startWork");
    case TimerCardAction::skipBreak:
        return QStringLiteral("skipBreak");
    case TimerCardAction::stop:
        return QStringLiteral("stop");
    }
    return {};
}

std::optional<TimerCardAction> timerCardActionFromRawValue(QStringView raw)
{
    // Compares against rawValue() itself, so the spellings live in one place. A new action must be
    // added to this list too, or its name will not be recognised. The match is exact: "stop" is
    // found, "Stop" is not.
    for (const TimerCardAction action :
        {TimerCardAction::startWork, TimerCardAction::skipBreak, TimerCardAction::stop}) {
        if (raw == rawValue(action)) {
            return action;
        }
    }
    return std::nullopt;
}

CardPresentation::CardPresentation(ActivityItem item)
    : m_item(std::move(item))
{ }

QString CardPresentation::id() const
{
    // QUuid can parse the form without braces back into the same id.
    return m_item ? m_item->id.toString(QUuid::WithoutBraces) : QString();
}

QString CardPresentation::title() const
{
    return m_item ? m_item->title : QString();
}

QString CardPresentation::message() const
{
    return hasMessage() ? *m_item->message : QString();
}

bool CardPresentation::hasMessage() const
{
    return m_item && present(m_item->message);
}

QString CardPresentation::symbol() const
{
    return m_item ? m_item->symbol : QString();
}

QUrl CardPresentation::imageSource() const
{
    if (!m_item || !present(m_item->imagePath)) {
        return {};
    }
    // Built from a path, not parsed as a URL, so a # in a file name stays part of the name.
    return QUrl::fromLocalFile(*m_item->imagePath);
}

bool CardPresentation::persistent() const
{
    return m_item && m_item->persistent;
}

bool CardPresentation::emphasized() const
{
    return m_item && m_item->emphasized;
}

QColor CardPresentation::sheetColor() const
{
    // emphasized() is true only with an item, which makes reading the tint valid here.
    return emphasized() ? cardEmphasisColor(m_item->emphasisTint) : QColor(Qt::black);
}

QColor CardPresentation::primaryColor() const
{
    return emphasized() ? QColor(Qt::white) : Palette::systemPrimary();
}

QColor CardPresentation::secondaryColor() const
{
    return emphasized() ? Palette::emphasizedSecondary() : Palette::systemSecondary();
}

QColor CardPresentation::accentColor() const
{
    return emphasized() ? QColor(Qt::white) : Palette::accentViolet();
}

bool CardPresentation::showsSymbolTile() const
{
    return !emphasized();
}

bool CardPresentation::isAutomation() const
{
    return m_item && m_item->origin == CardOrigin::automation;
}

QString CardPresentation::viaText() const
{
    return m_item && present(m_item->viaLabel) ? QStringLiteral("via ") + *m_item->viaLabel : QString();
}

QString CardPresentation::viaAccessibleName() const
{
    return m_item && present(m_item->viaLabel) ? QStringLiteral("Arrived in ") + *m_item->viaLabel
                                               : QString();
}

QString CardPresentation::textAccessibleName() const
{
    if (!m_item) {
        return {};
    }
    // The parts follow a fixed order. An automation card titled "Build done" with the message "All
    // green" reads "Build done, Posted by an automation on this computer, All green".
    QStringList parts {m_item->title};
    if (isAutomation()) {
        parts << kAutomationAccessibleName;
    }
    if (hasMessage()) {
        parts << *m_item->message;
    }
    if (present(m_item->viaLabel)) {
        parts << viaAccessibleName();
    }
    return parts.join(QStringLiteral(", "));
}

bool CardPresentation::hasReplyHandle() const
{
    // Only presence counts here, unlike present(): an empty handle is still a handle. bottomRow()
    // tests it the same way.
    return m_item && m_item->replyHandle.has_value();
}

QString CardPresentation::replyDraft() const
{
    // A draft without a reply handle is withheld, as there is nobody to send it to.
    return m_item && m_item->replyHandle ? m_item->replyDraft.value_or(QString()) : QString();
}

QUrl CardPresentation::openURL() const
{
    if (!m_item || !m_item->openURL) {
        return {};
    }
    // Strict parsing rejects a malformed link instead of repairing it: one with a raw space in its
    // path gives an empty URL. ActivityModel parses the same way before asking whether a link can
    // be opened.
    const QUrl url(*m_item->openURL, QUrl::StrictMode);
    return url.isValid() && !url.isEmpty() ? url : QUrl();
}

bool CardPresentation::hasOpenButton() const
{
    // Goes by the parsed link, so a card whose link is malformed has the button only if it also
    // names an app.
    return !openURL().isEmpty() || (m_item && m_item->openApp);
}

QString CardPresentation::openButtonLabel() const
{
    // An app without a link has no URL to derive a label from, so the card's own label is used, or
    // none.
    if (m_item && m_item->openApp && !m_item->openURL) {
        return m_item->openLabel.value_or(QString());
    }
    if (!m_item || !m_item->openURL) {
        return {};
    }
    const QString &url = *m_item->openURL;
    // Comes before the card's own label: for an automation's link the text is derived from the
    // URL, whatever label the card carries.
    if (isAutomation()) {
        return AutomationCardPolicy::openButtonLabel(url);
    }
    if (m_item->openLabel) {
        return *m_item->openLabel;
    }
    return url.startsWith(QLatin1String("message:")) ? QStringLiteral("Open in Mail")
                                                     : QStringLiteral("Open email");
}

QString CardPresentation::unopenableText() const
{
    // ActivityModel moves a link the desktop cannot open from `openURL` to `unopenableURL`, so
    // such a card has this text in place of a link button.
    if (!m_item || !m_item->unopenableURL)
        return {};
    const QString scheme = QUrl(*m_item->unopenableURL).scheme();
    // A link "foo:bar" gives "No app here opens foo: links, so this can't be opened here."; one
    // without a scheme gets the general sentence.
    return scheme.isEmpty()
        ? QStringLiteral("This link can't be opened here.")
        : QStringLiteral("No app here opens %1: links, so this can't be opened here.").arg(scheme);
}

bool CardPresentation::hasEmailButtons() const
{
    return m_item && m_item->emailRef.has_value();
}

QVariantList CardPresentation::timerButtons() const
{
    QVariantList buttons;
    if (!m_item) {
        return buttons;
    }
    // Buttons keep the order of the item's actions. Each map carries the raw name, which
    // timerCardActionFromRawValue() turns back into the action.
    for (const TimerCardAction action : m_item->timerActions) {
        QString label;
        QString symbol;
        switch (action) {
        case TimerCardAction::startWork:
            label = QStringLiteral("Start work");
            symbol = QStringLiteral("play.fill");
            break;
        case TimerCardAction::skipBreak:
            label = QStringLiteral("Skip break");
            symbol = QStringLiteral("forward.end.fill");
            break;
        case TimerCardAction::stop:
            label = QStringLiteral("Stop timer");
            symbol = QStringLiteral("stop.fill");
            break;
        }
        buttons.append(QVariantMap {
            {QStringLiteral("action"), rawValue(action)},
            {QStringLiteral("label"), label},
            {QStringLiteral("symbol"), symbol},
        });
    }
    return buttons;
}

bool CardPresentation::hasCopyButton() const
{
    return m_item && m_item->copyText.has_value();
}

QString CardPresentation::copyLabel() const
{
    // The text itself is part of the label: "123456" gives "Copy 123456", and the accessible name
    // below adds that it is a verification code.
    return hasCopyButton() ? QStringLiteral("Copy ") + *m_item->copyText : QString();
}

QString CardPresentation::copyAccessibleName() const
{
    return hasCopyButton() ? QStringLiteral("Copy verification code ") + *m_item->copyText : QString();
}

CardPresentation::BottomRow CardPresentation::bottomRow(bool showReply) const
{
    if (!m_item) {
        return BottomRow::none;
    }
    // The order of these checks is the priority. With `showReply` false a card with a reply handle
    // falls through, so one that also has a text to copy gets the copy row.
    if (m_item->replyHandle && showReply) {
        return BottomRow::reply;
    }
    // Presence is enough, whether or not the link parses. An unopenable link takes this row as
    // well, although it brings no button.
    if (m_item->openURL || m_item->openApp || m_item->emailRef || m_item->unopenableURL) {
        return BottomRow::openAndMail;
    }
    if (!m_item->timerActions.isEmpty()) {
        return BottomRow::timer;
    }
    if (m_item->copyText) {
        return BottomRow::copy;
    }
    return BottomRow::none;
}

QString CardPresentation::bottomRowName(bool showReply) const
{
    switch (bottomRow(showReply)) {
    case BottomRow::none:
        return QStringLiteral("none");
    case BottomRow::reply:
        return QStringLiteral("reply");
    case BottomRow::openAndMail:
        return QStringLiteral("openAndMail");
    case BottomRow::timer:
        return QStringLiteral("timer");
    case BottomRow::copy:
        return QStringLiteral("copy");
    }
    return QStringLiteral("none");
}

bool CardPresentation::takesPointer(bool showReply) const
{
    if (!m_item) {
        return false;
    }
    // A persistent card takes the pointer even when it has no bottom row.
    if (m_item->persistent) {
        return true;
    }
    // `showReply` must be the value the view draws with, or the answer is about a different row.
    switch (bottomRow(showReply)) {
    case BottomRow::none:
        return false;
    // This row can exist with nothing to press, as for a card that has only an unopenable link, so
    // the buttons themselves are checked.
    case BottomRow::openAndMail:
        // A link that does not parse draws no open button.
        return hasOpenButton() || hasEmailButtons();
    case BottomRow::reply:
    case BottomRow::timer:
    case BottomRow::copy:
        return true;
    }
    return false;
}

QString CardPresentation::queueBadgeText(int count)
{
    // The count is not checked, and 0 would give "+0", so the caller decides when a badge is
    // shown.
    return QStringLiteral("+") + QString::number(count);
}

QString CardPresentation::queueBadgeToolTip(int count)
{
    return QString::number(count) + QStringLiteral(" more waiting. Dismiss this card to see the next.");
}

QString CardPresentation::queueBadgeAccessibleName(int count)
{
    // Only 1 takes the singular: "1 more card waiting", but "3 more cards waiting".
    return QString::number(count) + QStringLiteral(" more card")
        + (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" waiting");
}

} // namespace brevane
