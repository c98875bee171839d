// Feeds arbitrary bytes, as a local process may send them to the API port, through the request-head
// parser and the guard, and checks what each answer promises.

#include "core/api/agent_source.h"
#include "core/api/http_request_parser.h"
#include "core/api/local_api_guard.h"
#include "core/base/horizontal_whitespace.h"
#include "fuzz/fuzz_check.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

using namespace brevane;

namespace {

const QString kToken = QStringLiteral("fuzz-token");

bool isTrimmed(const QString &text)
{
    return HorizontalWhitespace::trimmed(text).size() == text.size();
}

void checkLookups(const QString &head)
{
    for (const QString &name :
        {QStringLiteral("Host"), QStringLiteral("Origin"), QStringLiteral("Authorization"),
            QStringLiteral("X-Brevane-Host"), QStringLiteral("content-length")}) {
        const std::optional<QString> value = HTTPRequestParser::value(name, head);
        const std::optional<QString> guardValue = LocalAPIGuard::headerValue(name, head);
        if (value) {
            FUZZ_CHECK(!value->isEmpty());
            FUZZ_CHECK(isTrimmed(*value));
            FUZZ_CHECK(!value->contains(QStringLiteral("\r\n")));
            // The guard looks at every line the parser looks at, and the request line too.
            FUZZ_CHECK(guardValue.has_value());
        }
        if (guardValue) {
            FUZZ_CHECK(isTrimmed(*guardValue));
            FUZZ_CHECK(!guardValue->contains(QStringLiteral("\r\n")));
        }
    }
}

void checkGuard(const QString &head, const QString &token)
{
    if (LocalAPIGuard::isHostAllowed(head))
        FUZZ_CHECK(LocalAPIGuard::headerValue(u"Host", head) == LocalAPIGuard::expectedHost.toString());
    const std::optional<QString> origin = LocalAPIGuard::headerValue(u"Origin", head);
    FUZZ_CHECK(LocalAPIGuard::isOriginAllowed(head)
        == (!origin || LocalAPIGuard::allowedOrigins().contains(*origin)));
    if (LocalAPIGuard::isAuthorized(head, token)) {
        const std::optional<QString> authorization = LocalAPIGuard::headerValue(u"Authorization", head);
        FUZZ_CHECK(authorization.has_value());
        FUZZ_CHECK(authorization->size() == 7 + token.size());
        FUZZ_CHECK(authorization->first(7).toLower() == QStringLiteral("bearer "));
        FUZZ_CHECK(authorization->sliced(7) == token);
    }
    FUZZ_CHECK(!LocalAPIGuard::isAuthorized(head, QString()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // As the server reads a request: the head is everything before the first blank line, decoded as
    // UTF-8 with invalid sequences replaced. Without a blank line the whole input stands in for it.
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    const QString head = QString::fromUtf8(end < 0 ? bytes : bytes.first(end));

    FUZZ_CHECK(HTTPRequestParser::contentLength(head) >= 0);

    const std::optional<QString> path = HTTPRequestParser::path(head);
    if (path) {
        FUZZ_CHECK(path->startsWith(u'/'));
        FUZZ_CHECK(!path->contains(u'?'));
        FUZZ_CHECK(!path->contains(u' '));
        FUZZ_CHECK(!path->contains(QStringLiteral("\r\n")));
    }
    const HTTPRequestParser::AgentRoute route = HTTPRequestParser::agentRoute(path);
    FUZZ_CHECK((route.kind == HTTPRequestParser::AgentRoute::Kind::agent) == route.source.has_value());
    if (route.source)
        FUZZ_CHECK(*path == QStringLiteral("/agent/") + rawValue(*route.source));
    if (route.kind == HTTPRequestParser::AgentRoute::Kind::unknown)
        FUZZ_CHECK(path && path->startsWith(QStringLiteral("/agent")));

    checkLookups(head);
    checkGuard(head, kToken);
    // The token a request carries, whatever it is, must authorise that request when the scheme is right.
    // (A second blank after the scheme belongs to the token then: it is refused only because no real
    // token begins with one.)
    if (const auto authorization = LocalAPIGuard::headerValue(u"Authorization", head)) {
        const qsizetype blank = authorization->indexOf(u' ');
        if (blank > 0) {
            const QString token = authorization->sliced(blank + 1);
            const bool wellFormed =
                !token.isEmpty() && authorization->first(blank).toLower() == QStringLiteral("bearer");
            FUZZ_CHECK(LocalAPIGuard::isAuthorized(head, token) == wellFormed);
        }
    }

    // The constant-time comparison agrees with plain equality, on bytes and on texts.
    const QByteArray a = bytes.first(bytes.size() / 2);
    const QByteArray b = bytes.sliced(bytes.size() / 2);
    FUZZ_CHECK(LocalAPIGuard::constantTimeEquals(QByteArrayView(a), QByteArrayView(b)) == (a == b));
    FUZZ_CHECK(LocalAPIGuard::constantTimeEquals(QByteArrayView(a), QByteArrayView(a)));
    const QString textA = QString::fromUtf8(a);
    const QString textB = QString::fromUtf8(b);
    FUZZ_CHECK(LocalAPIGuard::constantTimeEquals(textA, textB) == (textA.toUtf8() == textB.toUtf8()));
    return 0;
}
