#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace brevane::CrashReport {

// Who and where the report was written: what must not leave the machine with it.
struct Identity
{
    QString home;
    QString user;
    QString host;
};

// The event sent for one report file ("signal N", "build …", "frames" and one frame a line, as the
// fatal-signal handler writes it): {"signal", "build", "frames"} and nothing else, so that a line
// the handler never writes cannot travel with it, and no breadcrumbs, user or request data exist to
// send. Every text has the home folder replaced by "~" and the user and host names by "<user>" and
// "<host>". None when the file is no such report (empty, cut before its frames, another format).
[[nodiscard]] std::optional<QJsonObject> toEvent(const QByteArray &report, const Identity &identity);

// `text` with the identity's home, user and host names replaced (whole names only).
[[nodiscard]] QString scrub(const QString &text, const Identity &identity);

} // namespace brevane::CrashReport
