/*
 * Words the listener's log lines; both failure lines end through the same helper, so the retry
 * note reads alike in each.
 */
#include "core/api/post_server_log_text.h"

namespace brevane::PostServerLogText {

namespace {

QString retryingSuffix(bool retrying)
{
    // The semicolon belongs to the suffix, so without a retry the line ends cleanly.
    return retrying ? QStringLiteral("; retrying") : QString();
}

} // namespace

QString failedToStart(const QString &error, bool retrying)
{
    return QStringLiteral("Brevane post server failed to start: ") + error + retryingSuffix(retrying);
}

QString failed(const QString &error, bool retrying)
{
    return QStringLiteral("Brevane post server failed (") + error + u')' + retryingSuffix(retrying);
}

QString listening(quint16 port)
{
    return QStringLiteral("Brevane post server listening on 127.0.0.1:") + QString::number(port);
}

} // namespace brevane::PostServerLogText
