// Feeds arbitrary text through the brevane:// URL handler as a URL handed over on the command line or
// by another copy, and checks what the card (or refusal) promises: any web page can open such a URL,
// so its card is a low-priority automation card with bounded texts, a safe symbol and a safe link.

#include "core/base/graphemes.h"
#include "core/cards/automation_card_policy.h"
#include "core/shell/deep_link.h"
#include "fuzz/fuzz_check.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace brevane;

namespace {

const QUuid kCardID = QUuid::fromString(QStringLiteral("{6e4c1d2a-3b5f-4c8e-9a7d-1f2e3d4c5b6a}"));

bool hasLineBreak(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

void checkCard(const ActivityItem &card)
{
    using namespace AutomationCardPolicy;
    FUZZ_CHECK(card.id == kCardID);
    FUZZ_CHECK(!card.title.isEmpty());
    FUZZ_CHECK(Graphemes::count(card.title) <= DeepLink::maxTitleLength);
    FUZZ_CHECK(!card.message || Graphemes::count(*card.message) <= DeepLink::maxMessageLength);
    FUZZ_CHECK(card.holdPolicy == HoldPolicy::lowPriority);
    FUZZ_CHECK(card.origin == CardOrigin::automation);
    FUZZ_CHECK(!card.replyHandle && !card.copyText && !card.emailRef && !card.sound && !card.emphasized);
    FUZZ_CHECK(!reservedSymbols().contains(card.symbol) && !card.symbol.trimmed().isEmpty());
    FUZZ_CHECK(card.duration >= minimumDuration && card.duration <= maximumDuration);
    if (card.openURL) {
        const QUrl link(*card.openURL);
        FUZZ_CHECK(allowedOpenURLSchemes(Door::deepLink).contains(link.scheme().toLower()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const double seconds = DeepLink::duration(text);
    FUZZ_CHECK(!std::isnan(seconds));
    FUZZ_CHECK(
        seconds >= AutomationCardPolicy::minimumDuration && seconds <= AutomationCardPolicy::maximumDuration);

    const std::optional<QUrl> url = DeepLink::parse(text);
    if (!url)
        return 0;
    const DeepLink::Outcome outcome = DeepLink::interpret(*url, kCardID);
    if (!DeepLink::isOwn(*url)) {
        FUZZ_CHECK(outcome == DeepLink::Outcome {});
        return 0;
    }
    for (const QString &line : outcome.logLines)
        FUZZ_CHECK(!hasLineBreak(line));
    switch (outcome.action) {
    case DeepLink::Outcome::Action::postCard:
        FUZZ_CHECK(outcome.card.has_value());
        checkCard(*outcome.card);
        break;
    case DeepLink::Outcome::Action::openPreferences:
        FUZZ_CHECK(url->host().toLower() == DeepLink::preferencesHost);
        FUZZ_CHECK(!outcome.card && outcome.logLines.isEmpty());
        break;
    case DeepLink::Outcome::Action::nothing:
        FUZZ_CHECK(!outcome.card);
        break;
    }
    return 0;
}
