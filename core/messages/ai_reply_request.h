#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// What a request for reply suggestions sends to the user's OpenAI-compatible
// chat-completions endpoint: where, with which key and which words. Pure.
namespace brevane::AIReplyRequest {

inline constexpr int kMaxTokens = 320;
inline constexpr double kTemperature = 0.7;
// Seconds without progress after which a request is given up.
inline constexpr int kTimeoutSeconds = 20;

// The fixed instruction sent as the system message.
[[nodiscard]] QString systemPrompt();

// The base URL (spaces and tabs trimmed, every trailing "/" removed) followed by
// "/chat/completions". None when that does not parse, or when it would reach
// another origin than the base URL that the endpoint rules judged: the key is
// only ever sent where the rules looked.
[[nodiscard]] std::optional<QUrl> endpointURL(const QString &baseURL);

// "Incoming message from <sender>:\n<text>\n\nWrite 3 replies I could send."
[[nodiscard]] QString userMessage(const QString &sender, const QString &text);

// The compact JSON body: the model as given, max_tokens, temperature and the
// system and user messages in that order.
[[nodiscard]] QByteArray body(const QString &model, const QString &sender, const QString &text);

// The Authorization header's value: "Bearer " and the key trimmed of spaces and tabs.
[[nodiscard]] QByteArray authorization(const QString &apiKey);

// Same scheme, host and port (a missing port read as the scheme's default), with
// scheme and host compared without regard to letter case.
[[nodiscard]] bool isSameOrigin(const QUrl &a, const QUrl &b);

} // namespace brevane::AIReplyRequest
