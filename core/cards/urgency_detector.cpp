#include "core/cards/urgency_detector.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace brevane::UrgencyDetector {
namespace {

// Word boundaries of every script: "urgenté" is no more the word urgent than "urgently".
constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;

// Each phrase as a whole word at both ends. The apostrophe is the ASCII one only.
const QList<QRegularExpression> &phrasePatterns()
{
    static const QList<QRegularExpression> patterns = [] {
        const char16_t *const phrases[] = {
            u"call me",
            u"please call",
            u"urgent",
            u"emergency",
            u"asap",
            u"need you",
            u"are you there",
            u"where are you",
            u"it's important",
            u"time sensitive",
        };
        QList<QRegularExpression> out;
        for (const char16_t *phrase : phrases) {
            out.append(QRegularExpression(QStringLiteral("\\b")
                    + QRegularExpression::escape(QString::fromUtf16(phrase)) + QStringLiteral("\\b"),
                kUnicode));
        }
        return out;
    }();
    return patterns;
}

const QRegularExpression &emergencyCallPattern()
{
    static const QRegularExpression re(QStringLiteral("(?:^|\\s)(call|dial|calling)\\s+911\\b"), kUnicode);
    return re;
}

} // namespace

bool isUrgent(const QString &text)
{
    const QString lower = text.toLower();
    const QList<QRegularExpression> &phrases = phrasePatterns();
    if (std::any_of(phrases.begin(), phrases.end(),
            [&](const QRegularExpression &re) { return re.match(lower).hasMatch(); }))
        return true;
    // A bare "911" is a cry for help; the same number inside a sentence is a room or a flight.
    if (lower.trimmed() == u"911")
        return true;
    return emergencyCallPattern().match(lower).hasMatch();
}

} // namespace brevane::UrgencyDetector
