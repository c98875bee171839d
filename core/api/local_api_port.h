#pragma once

#include <QStringView>
#include <QtGlobal>

namespace brevane {

// Where the local API listens: loopback only, on one fixed port that the hook
// command, the Host check and the server all name through these two values.
inline constexpr quint16 kLocalAPIPort = 17893;
// The exact "Host" a caller sends: address and port.
inline constexpr QStringView kLocalAPIHost = u"127.0.0.1:17893";

namespace LocalAPIPortCheck {
constexpr bool hostEndsWithPort()
{
    quint32 port = 0;
    qsizetype i = kLocalAPIHost.size();
    while (i > 0 && kLocalAPIHost[i - 1] != u':')
        --i;
    for (; i < kLocalAPIHost.size(); ++i)
        port = port * 10 + quint32(kLocalAPIHost[i].unicode() - u'0');
    return port == kLocalAPIPort;
}
} // namespace LocalAPIPortCheck
static_assert(LocalAPIPortCheck::hostEndsWithPort(), "the Host the API expects names its own port");

} // namespace brevane
