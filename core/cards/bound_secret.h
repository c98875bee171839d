#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace brevane {

// A password or API key together with the one destination it may be sent to.
// Stores keep it in the secret store as `encoded()` and, before using the secret,
// compare the stored destination with the one they are about to contact.
// A plain value type; every function is pure and safe on any thread.
struct BoundSecret
{
    QString secret;
    // Normalised by `emailDestination` or `endpointDestination`; compared character for character.
    QString destination;

    class Stored;

    // {"brevaneBound":1,"secret":...,"to":...} with sorted keys, no white space and
    // every "/" written as "\/".
    [[nodiscard]] QString encoded() const;

    [[nodiscard]] static Stored decode(const QString &stored);

    // The secret a stored text allows for `destination`: a bound secret only for its own
    // destination, a legacy unbound text for any, an unusable text for none.
    [[nodiscard]] static std::optional<QString> secretFor(const QString &stored, const QString &destination);

    // "imaps://" + host trimmed of spaces and tabs and lower-cased + ":" + port; none for an empty host.
    [[nodiscard]] static std::optional<QString> emailDestination(const QString &host, quint16 port);

    // scheme "://" host ":" port path for an http or https base URL, with scheme and host
    // lower-cased, the default port written out and trailing "/" removed from the path.
    // None when the URL does not parse, has another scheme or no host.
    [[nodiscard]] static std::optional<QString> endpointDestination(const QString &baseURL);

    bool operator==(const BoundSecret &) const = default;
};

// What a stored text turned out to be.
class BoundSecret::Stored
{
public:
    enum class Kind {
        // The bound form: use the secret only for its destination.
        bound,
        // A plain secret saved before secrets were bound (or text that is no bound
        // object at all): the caller may use it and binds it to its current destination.
        unbound,
        // Claims to be bound ("brevaneBound" is present) but is not a valid bound secret.
        // Its destination cannot be trusted, so the secret is treated as absent and the
        // user enters it again; handing it out as a legacy secret could send a secret
        // bound to one server to another.
        unusable,
    };

    [[nodiscard]] static Stored bound(BoundSecret secret) { return {Kind::bound, std::move(secret), {}}; }
    [[nodiscard]] static Stored unbound(QString text) { return {Kind::unbound, {}, std::move(text)}; }
    [[nodiscard]] static Stored unusable() { return {Kind::unusable, {}, {}}; }

    [[nodiscard]] Kind kind() const { return m_kind; }
    // The pair, only for `bound`.
    [[nodiscard]] std::optional<BoundSecret> boundSecret() const;
    // The stored text unchanged, only for `unbound`.
    [[nodiscard]] std::optional<QString> unboundText() const;

    bool operator==(const Stored &) const = default;

private:
    Stored(Kind kind, BoundSecret secret, QString text)
        : m_kind(kind)
        , m_bound(std::move(secret))
        , m_unbound(std::move(text))
    { }

    Kind m_kind;
    BoundSecret m_bound;
    QString m_unbound;
};

} // namespace brevane
