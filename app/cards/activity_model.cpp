#include "app/cards/activity_model.h"

#include "app/cards/helper_process.h"
#include "app/messages/message_watcher.h"
#include "core/cards/reply_script.h"
#include "core/cards/show_or_hold.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/logging.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>
#include <QThreadPool>

#include <utility>

namespace brevane {
namespace {

template<typename T>
bool assign(T &stored, const T &value)
{
    if (stored == value)
        return false;
    stored = value;
    return true;
}

// The tool that runs the reply script; only tests point it elsewhere.
constexpr char kOsascript[] = "/usr/bin/osascript";

struct ReplyExecutable
{
    QMutex mutex;
    QString path = QString::fromLatin1(kOsascript);
};

ReplyExecutable &replyExecutable()
{
    static ReplyExecutable instance;
    return instance;
}

QString currentReplyExecutable()
{
    ReplyExecutable &executable = replyExecutable();
    QMutexLocker lock(&executable.mutex);
    return executable.path;
}

// Undecodable output counts as no output at all, not as a text with replacement characters.
QString decodeUtf8OrEmpty(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return text;
}

void failOnMainQueue(const std::function<void(const QString &)> &onFailure, const QString &message)
{
    if (onFailure)
        MainQueue::async([onFailure, message] { onFailure(message); });
}

} // namespace

ActivityModel::ActivityModel(Scheduler &scheduler, QObject *parent)
    : QObject(parent)
    , m_scheduler(scheduler)
{ }

// Destroying the pending dismissal cancels it.
ActivityModel::~ActivityModel() = default;

void ActivityModel::post(ActivityItem card)
{
    if (MainQueue::isMainThread()) {
        postOnMainThread(card);
        return;
    }
    MainQueue::async([model = QPointer<ActivityModel>(this), card = std::move(card)] {
        if (model)
            model->postOnMainThread(card);
    });
}

void ActivityModel::postOnMainThread(const ActivityItem &card)
{
    const TriageMode mode = triageMode ? triageMode() : TriageMode::everything;
    if (ShowOrHold::interrupts(card.holdPolicy, mode))
        show(card);
    else
        hold(card);
}

void ActivityModel::show(const ActivityItem &card)
{
    if (onRecord)
        onRecord(card, false);
    if (onPresent)
        onPresent(card);
    m_cards.show(card, card.persistent);
    m_dismissWork.reset();
    if (!card.persistent) {
        m_dismissWork = m_scheduler.schedule(card.duration, [model = QPointer<ActivityModel>(this)] {
            if (model)
                model->advance();
        });
    }
    publishQueue(true);
}

void ActivityModel::hold(const ActivityItem &card)
{
    ++m_heldCount;
    const bool vip = card.holdPolicy == HoldPolicy::vip;
    bool latestMoved = false;
    if (vip) {
        ++m_heldVIPCount;
        latestMoved = assign(m_latestHeldVIP, std::optional(HeldVIP {card.title, card.imagePath}));
    }
    Q_EMIT heldCountChanged();
    if (vip)
        Q_EMIT heldVIPCountChanged();
    if (latestMoved)
        Q_EMIT latestHeldVIPChanged();
    if (onRecord)
        onRecord(card, true);
}

void ActivityModel::advance()
{
    m_dismissWork.reset();
    m_cards.advance();
    publishQueue(false);
}

void ActivityModel::requestUserDismiss()
{
    // Weak, unlike a strong hold on the model: a QObject's life cannot be
    // extended, so a model gone before the block runs is simply not touched.
    MainQueue::async([model = QPointer<ActivityModel>(this)] {
        if (model)
            model->userDismiss();
    });
}

void ActivityModel::userDismiss()
{
    advance();
    if (!m_current && onUserDismiss)
        onUserDismiss();
}

void ActivityModel::dismiss(const QUuid &id)
{
    if (MainQueue::isMainThread()) {
        dismissOnMainThread(id);
        return;
    }
    MainQueue::async([model = QPointer<ActivityModel>(this), id] {
        if (model)
            model->dismissOnMainThread(id);
    });
}

void ActivityModel::dismissOnMainThread(const QUuid &id)
{
    if (m_cards.remove(id))
        m_dismissWork.reset();
    // A waiting card leaves `current` as it is, so only the count is announced.
    publishQueue(false);
}

void ActivityModel::resetHeld()
{
    m_heldCount = 0;
    Q_EMIT heldCountChanged();
    if (assign(m_heldVIPCount, 0))
        Q_EMIT heldVIPCountChanged();
    if (assign(m_latestHeldVIP, std::optional<HeldVIP>()))
        Q_EMIT latestHeldVIPChanged();
}

CardPresentation ActivityModel::currentCard() const
{
    return m_current ? CardPresentation(*m_current) : CardPresentation();
}

void ActivityModel::publishQueue(bool arrival)
{
    // All state is in place before anyone hears of it, so a subscriber that
    // posts or dismisses in turn sees a consistent model.
    const bool currentMoved = assign(m_current, m_cards.current());
    if (currentMoved)
        m_lastChangeWasArrival = arrival;
    const bool queuedMoved = assign(m_queuedCount, static_cast<int>(m_cards.waiting().size()));
    // An arriving card is announced before the count of those behind it; when
    // a card goes, the count drops before the card behind it shows.
    if (arrival) {
        if (currentMoved)
            Q_EMIT currentChanged();
        if (queuedMoved)
            Q_EMIT queuedCountChanged();
    } else {
        if (queuedMoved)
            Q_EMIT queuedCountChanged();
        if (currentMoved)
            Q_EMIT currentChanged();
    }
}

void ActivityModel::sendReply(const QString &handle, const QString &text,
    const std::optional<QString> &groupChatGUID, std::optional<qint64> messageRowID,
    std::function<void(const QString &message)> onFailure)
{
    QString escapedText = ReplyScript::escape(text);
    QString cleanedHandle = ReplyScript::cleanHandle(handle);
    // The lookup and the wait for the tool block: each reply gets a pool thread
    // of its own, so two replies run independently.
    QThreadPool::globalInstance()->start(
        [cleanedHandle = std::move(cleanedHandle), escapedText = std::move(escapedText), groupChatGUID,
            messageRowID, onFailure = std::move(onFailure)] {
            sendIMessageReply(cleanedHandle, escapedText, groupChatGUID, messageRowID, onFailure);
        });
}

void ActivityModel::sendIMessageReply(const QString &cleanedHandle, const QString &escapedText,
    const std::optional<QString> &groupChatGUID, std::optional<qint64> messageRowID,
    const std::function<void(const QString &message)> &onFailure)
{
    const std::optional<QString> sendTimeGUID =
        messageRowID ? MessageWatcher::sendTimeChatTarget(*messageRowID) : std::nullopt;
    const ReplyScript::Target target = ReplyScript::chooseTarget(cleanedHandle, sendTimeGUID, groupChatGUID);
    qCInfo(lcCards, "%s", qUtf8Printable(ReplyScript::logLine(target, sendTimeGUID, groupChatGUID)));

    const std::unique_ptr<QProcess> process = HelperProcess::make(
        currentReplyExecutable(), {QStringLiteral("-e"), ReplyScript::script(escapedText, target)});
    // Standard output and error are read separately; output is ignored. The
    // tool gets no input, as a desktop application has none to give it.
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted(-1)) {
        const QString error = process->errorString();
        qCInfo(lcCards, "Brevane reply: could not launch osascript: %s", qUtf8Printable(error));
        failOnMainQueue(onFailure, QStringLiteral("Could not start osascript: ") + error);
        return;
    }
    process->waitForFinished(-1);
    const QString errorText = decodeUtf8OrEmpty(process->readAllStandardError()).trimmed();
    // A tool killed by a signal reports the signal's number, never 0: it did not succeed.
    const int status = process->exitCode();
    if (process->exitStatus() == QProcess::NormalExit && status == 0) {
        qCInfo(lcCards, "Brevane reply: sent (%s)", qUtf8Printable(target.logWord));
        return;
    }
    qCInfo(lcCards, "Brevane reply: osascript failed (status %d): %s", status, qUtf8Printable(errorText));
    failOnMainQueue(onFailure,
        errorText.isEmpty() ? QStringLiteral("Messages refused the reply (status %1).").arg(status)
                            : errorText);
}

void ActivityModel::setReplyExecutableForTesting(const QString &path)
{
    ReplyExecutable &executable = replyExecutable();
    QMutexLocker lock(&executable.mutex);
    executable.path = path.isEmpty() ? QString::fromLatin1(kOsascript) : path;
}

} // namespace brevane
