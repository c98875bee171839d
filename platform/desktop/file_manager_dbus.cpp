/*
 * Sends one ShowItems call for all the local files and returns without waiting for the answer. The
 * folders of those files are worked out beforehand and travel with the callback, which opens them
 * through the UrlOpener if the reply is an error. Each pending call has a watcher owned by
 * m_calls, so destroying the object also drops the callbacks that use it.
 */
#include "platform/desktop/file_manager_dbus.h"

#include "platform/desktop/url_opener.h"
#include "platform/logging/logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QStringList>

namespace brevane {

namespace {

// The file manager may have to start first; past this the folders open instead.
constexpr int kAnswerTimeoutMs = 10000;

} // namespace

FileManagerDBus::FileManagerDBus(const QDBusConnection &bus, UrlOpener &opener)
    : m_bus(bus)
    , m_opener(opener)
{ }

FileManagerDBus::~FileManagerDBus() = default;

void FileManagerDBus::showItems(const QList<QUrl> &files)
{
    QStringList uris;
    QList<QUrl> folders;
    for (const QUrl &file : files) {
        if (!file.isLocalFile())
            continue;
        uris.append(QString::fromUtf8(file.toEncoded()));
        const QUrl folder = QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath());
        // /a/x and /a/y both give /a, which is kept once, so the fallback does not open a folder
        // twice.
        if (!folders.contains(folder))
            folders.append(folder);
    }
    // Without a local file no call is made, and m_answered does not change.
    if (uris.isEmpty())
        return;

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService),
        QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QStringLiteral("ShowItems"));
    // No startup notification id: the file manager raises its window as it sees fit.
    call.setArguments({uris, QString()});
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kAnswerTimeoutMs), &m_calls);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_calls, [this, watcher, folders] {
        // Deleted later, not now: the watcher is still emitting this signal and its reply is read
        // below.
        watcher->deleteLater();
        const QDBusPendingReply<> reply = *watcher;
        // A call that runs into the timeout also finishes with an error, so it takes the same
        // fallback.
        if (reply.isError()) {
            qCInfo(lcPlatform).noquote() << QStringLiteral(
                "Brevane files: no file manager showed the files (%1); opening their folders")
                                                .arg(reply.error().name());
            for (const QUrl &folder : folders)
                (void)m_opener.open(folder);
        }
        ++m_answered;
    });
}

} // namespace brevane
