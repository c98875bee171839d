#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace brevane {

// What an incoming text is, as the router sees it. A code carries its digits and a
// VIP text the name of the matched entry; the other kinds carry nothing, so two
// classifications are equal when they are of the same kind with the same payload.
class MessageClassification
{
public:
    enum class Kind {
        otp,
        vip,
        urgent,
        ignored,
    };

    MessageClassification() = default;

    [[nodiscard]] static MessageClassification otp(QString code) { return {Kind::otp, std::move(code)}; }
    [[nodiscard]] static MessageClassification vip(QString name) { return {Kind::vip, std::move(name)}; }
    [[nodiscard]] static MessageClassification urgent() { return {Kind::urgent, {}}; }
    [[nodiscard]] static MessageClassification ignored() { return {Kind::ignored, {}}; }

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The verification code of an `otp` classification; none for every other kind.
    [[nodiscard]] std::optional<QString> code() const
    {
        return m_kind == Kind::otp ? std::optional<QString>(m_payload) : std::nullopt;
    }
    // The matched entry's name of a `vip` classification; none for every other kind.
    [[nodiscard]] std::optional<QString> name() const
    {
        return m_kind == Kind::vip ? std::optional<QString>(m_payload) : std::nullopt;
    }

    bool operator==(const MessageClassification &) const = default;

private:
    MessageClassification(Kind kind, QString payload)
        : m_kind(kind)
        , m_payload(std::move(payload))
    { }

    Kind m_kind = Kind::ignored;
    QString m_payload;
};

} // namespace brevane
