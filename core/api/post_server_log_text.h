#pragma once

#include <QString>
#include <QtGlobal>

namespace brevane::PostServerLogText {

// The local HTTP server's lines in the system log, about its listener. `retrying` adds "; retrying"
// when another attempt follows.

// "Brevane post server failed to start: <error>[; retrying]": the listener could not be made.
[[nodiscard]] QString failedToStart(const QString &error, bool retrying);

// "Brevane post server failed (<error>)[; retrying]": a running listener broke down.
[[nodiscard]] QString failed(const QString &error, bool retrying);

// "Brevane post server listening on 127.0.0.1:<port>".
[[nodiscard]] QString listening(quint16 port);

} // namespace brevane::PostServerLogText
