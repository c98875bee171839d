/*
 * Carries a Focus filter in two directions: perform() announces one inside the process, and
 * readCurrent() asks the session bus service which one is applied. Each way a read can end without
 * a filter goes through noteReadError(), which shares one remembered text across threads to keep
 * repeated polls quiet.
 */
#include "app/cards/focus_filter.h"

#include "platform/focus/focus_filter_service.h"
#include "platform/logging/logging.h"
#include "platform/notifications/notification_center.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QMutex>
#include <QMutexLocker>
#include <QVariantMap>

namespace brevane {
namespace {

// One text for the whole process: the last read failure that was logged.
struct LoggedReadError
{
    QMutex mutex;
    std::optional<QString> text;
};

LoggedReadError &loggedReadError()
{
    // A function-local static is built on first use, and the language makes that safe when several
    // threads arrive together.
    static LoggedReadError state;
    return state;
}

// Called after a successful read, so a failure that returns later is logged again even if its text
// is the same.
void forgetReadError()
{
    LoggedReadError &state = loggedReadError();
    QMutexLocker lock(&state.mutex);
    state.text.reset();
}

// Logs the failure unless it is the one logged last; the polls would otherwise repeat it every 30 s.
void noteReadError(const QString &description)
{
    LoggedReadError &state = loggedReadError();
    {
        // Comparing and storing under one lock lets just one of two threads with the same failure
        // log it. Failures A, A, B, A give the lines A, B, A. The lock is released before logging.
        QMutexLocker lock(&state.mutex);
        if (state.text == description)
            return;
        state.text = description;
    }
    qCInfo(lcCards).noquote() << QStringLiteral("Brevane: no applied Focus filter (") + description
            + QLatin1Char(')');
}

// Falls back from the error's message to its name to a fixed text, so the logged reason is not
// blank.
QString describe(const QDBusMessage &error)
{
    if (!error.errorMessage().isEmpty())
        return error.errorMessage();
    if (!error.errorName().isEmpty())
        return error.errorName();
    return QStringLiteral("the Focus filter service did not answer");
}

} // namespace

QString BrevaneFocusFilter::displayTitle() const
{
    return label + QStringLiteral(": ") + caseDisplayRepresentation(mode).title;
}

void BrevaneFocusFilter::perform(NotificationCenter &notifications) const
{
    notifications.post(QStringLiteral("BrevaneFocusFilterChanged"),
        QVariantMap {
            {QStringLiteral("mode"), rawValue(toTriageMode(mode))},
            {QStringLiteral("label"), label},
        });
}

std::optional<BrevaneFocusFilter::Applied> BrevaneFocusFilter::readCurrent()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        const QString reason = bus.lastError().message();
        noteReadError(reason.isEmpty() ? QStringLiteral("no session bus") : reason);
        return std::nullopt;
    }
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(FocusFilterService::kServiceName),
            QString::fromLatin1(FocusFilterService::kObjectPath),
            QString::fromLatin1(FocusFilterService::kInterfaceName), QStringLiteral("Current"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, kReadTimeoutMs);
    // A timeout or a missing service also arrives here, as an error message instead of a reply.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        noteReadError(describe(reply));
        return std::nullopt;
    }
    // One boolean and two strings. This check is what makes the at(0), at(1) and at(2) below
    // valid, as a reply of another shape could hold fewer arguments.
    if (reply.signature() != QLatin1String("bss")) {
        noteReadError(QStringLiteral("unexpected answer of type \"%1\"").arg(reply.signature()));
        return std::nullopt;
    }
    const QList<QVariant> answer = reply.arguments();
    // An answer of false is logged like a failure and replaces the remembered text, so an earlier
    // bus error would be logged anew if it came back.
    if (!answer.at(0).toBool()) {
        noteReadError(QStringLiteral("no filter is applied"));
        return std::nullopt;
    }
    forgetReadError();
    return Applied {triageModeFromRawValue(answer.at(1).toString()).value_or(TriageMode::everything),
        answer.at(2).toString()};
}

} // namespace brevane
