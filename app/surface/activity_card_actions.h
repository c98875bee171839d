#pragma once

#include "core/cards/activity_item.h"
#include "core/mail/email_ref.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace brevane {

class ActivityModel;
class AIStore;
class CardDesktop;

// Everything a card view can do, as eight closures its host hands in: the view
// itself never reaches a model, a window or the desktop. The notch view and the
// centre card build the standard set each time they draw a card; the notch
// preview passes closures that do nothing. Called on the main thread only;
// never stored beyond the drawing that built it.
struct ActivityCardActions
{
    using SuggestionsCompletion = std::function<void(const QStringList &suggestions)>;

    // The dismiss button, and after every other button and a handed-on
    // reply: the card the button is on.
    std::function<void(const QUuid &card)> dismiss;
    // The reply field: the card's reply handle, the trimmed text, the card's
    // conversation and message row.
    std::function<void(const QString &handle, const QString &text,
        const std::optional<QString> &groupChatGUID, std::optional<qint64> messageRowID)>
        sendReply;
    // The suggestion button. Empty when the card must not offer one.
    std::function<void(const ActivityItem &card, SuggestionsCompletion completion)> suggest;
    std::function<void(const QUrl &url)> openURL;
    // The open button of a card that starts an app, with the card's desktop entry id.
    std::function<void(const QString &desktopEntry)> openApp;
    std::function<void(const EmailRef &ref)> markRead;
    std::function<void(const EmailRef &ref)> archive;
    // The copy button of a code card, with the card's copy text.
    std::function<void(const QString &text)> copyCode;
    // A button of a timer card.
    std::function<void(TimerCardAction action)> timer;

    // The actions acting on `model`, for suggestions on `aiStore`, and for
    // links and codes on `desktop` (none: they do nothing). The suggestion
    // button is there only when the AI settings are complete now. The closures
    // hold all three weakly: once one is gone they do nothing (a suggestion
    // then completes at once with no lines). The mail buttons post on the
    // notification centre `aiStore` was given, the application's one.
    [[nodiscard]] static ActivityCardActions standard(
        ActivityModel &model, AIStore &aiStore, CardDesktop *desktop);
};

} // namespace brevane
