/*
 * Looks up one secret over D-Bus with blocking calls and returns it as text, as missing, or as a
 * failure with a status. readFromSecretService opens a Session, searches for the item by its
 * attributes, fetches its secret for that session, then has the session reveal the bytes and
 * asText decode them. Session uses KeyAgreement to settle an AES key with the service, and works
 * without a key when it opens a plain session. The session has to outlive the fetch, because the
 * service ties the secret to the session's path, and it is closed on return. Errors on the bus are
 * turned into statuses by statusOf.
 */
#include "platform/secrets/secret_service_read.h"

#include "platform/logging/logging.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QList>
#include <QMap>
#include <QStringDecoder>

#include <memory>
#include <mutex>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <optional>

namespace brevane {
namespace {

const QString kBusName = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kSessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
// The transfer encryption every Secret Service offers besides "plain".
const QString kEncrypted = QStringLiteral("dh-ietf1024-sha256-aes128-cbc-pkcs7");

using Attributes = QMap<QString, QString>;

struct BigNumberFree
{
    // Clears the number's memory before freeing it, which matters for the private exponent and the
    // shared value.
    void operator()(BIGNUM *number) const { BN_clear_free(number); }
};
struct BigNumberContextFree
{
    void operator()(BN_CTX *context) const { BN_CTX_free(context); }
};
struct KdfFree
{
    void operator()(EVP_KDF *kdf) const { EVP_KDF_free(kdf); }
};
struct KdfContextFree
{
    void operator()(EVP_KDF_CTX *context) const { EVP_KDF_CTX_free(context); }
};
struct CipherContextFree
{
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using BigNumber = std::unique_ptr<BIGNUM, BigNumberFree>;

constexpr int kKeyBytes = 16;
constexpr int kBlockBytes = 16;

// The key the service and we agree on for one session: Diffie-Hellman in the IETF 1024-bit group
// (the second Oakley group, generator 2), the shared value padded to the group's size and made
// into an AES-128 key by HKDF-SHA256 without salt or info.
class KeyAgreement
{
public:
    KeyAgreement()
    {
        const std::unique_ptr<BN_CTX, BigNumberContextFree> context(BN_CTX_new());
        BigNumber generator(BN_new());
        BigNumber ours(BN_new());
        // Every early return in this constructor leaves m_public empty, which is how Session
        // learns that there is no key pair to offer.
        if (!context || !m_prime || !generator || !m_private || !ours || !BN_set_word(generator.get(), 2))
            return;
        // A private exponent in 2 ... p - 2.
        BigNumber range(BN_dup(m_prime.get()));
        // BN_priv_rand_range draws from 0 up to, but not including, its limit. For a small prime
        // such as 23 the limit is 20, the draw 0 ... 19, and adding 2 gives 2 ... 21, which is p -
        // 2.
        if (!range || !BN_sub_word(range.get(), 3) || !BN_priv_rand_range(m_private.get(), range.get())
            || !BN_add_word(m_private.get(), 2))
            return;
        // Makes BN_mod_exp take its constant-time path, so that its timing depends less on the
        // exponent's bits. It has to be set before the first use of the exponent.
        BN_set_flags(m_private.get(), BN_FLG_CONSTTIME);
        if (!BN_mod_exp(ours.get(), generator.get(), m_private.get(), m_prime.get(), context.get()))
            return;
        // Reached only when every step above worked, so a public value that isn't empty implies a
        // usable private exponent for keyFor.
        m_public.resize(BN_num_bytes(ours.get()));
        BN_bn2bin(ours.get(), reinterpret_cast<unsigned char *>(m_public.data()));
    }

    // Our public value as the service takes it (big-endian, no leading zeros); empty when none
    // could be made.
    [[nodiscard]] const QByteArray &publicValue() const { return m_public; }

    // The session's key from the service's public value; none for a value outside the group.
    [[nodiscard]] std::optional<QByteArray> keyFor(const QByteArray &peer) const
    {
        const std::unique_ptr<BN_CTX, BigNumberContextFree> context(BN_CTX_new());
        BigNumber theirs(
            BN_bin2bn(reinterpret_cast<const unsigned char *>(peer.constData()), int(peer.size()), nullptr));
        BigNumber limit(BN_dup(m_prime.get()));
        BigNumber shared(BN_new());
        // Accepts 2 ... p - 2 only. A peer value of 0, 1 or p - 1 would confine the shared value
        // to 0, 1 or p - 1 whatever our exponent is. With p = 23, `limit` is 22 and the accepted
        // values are 2 ... 21.
        if (!context || !theirs || !limit || !shared || !BN_sub_word(limit.get(), 1)
            || BN_cmp(theirs.get(), BN_value_one()) <= 0 || BN_cmp(theirs.get(), limit.get()) >= 0
            || !BN_mod_exp(shared.get(), theirs.get(), m_private.get(), m_prime.get(), context.get()))
            return std::nullopt;
        // As long as the prime, 128 bytes. A shared value that happens to be shorter gets leading
        // zeros; without them the derivation would hash different input from the service's and the
        // keys would not match.
        QByteArray secret(BN_num_bytes(m_prime.get()), '\0');
        if (BN_bn2binpad(shared.get(), reinterpret_cast<unsigned char *>(secret.data()), int(secret.size()))
            < 0)
            return std::nullopt;

        const std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
        const std::unique_ptr<EVP_KDF_CTX, KdfContextFree> derive(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
        // A writable array because the parameter constructor takes a non-const pointer; the size 0
        // passed with it means the string's own length. The parameters point into `digest` and
        // `secret`, so both must stay unchanged until the derivation is done.
        char digest[] = "SHA256";
        const OSSL_PARAM parameters[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, secret.data(), size_t(secret.size())),
            OSSL_PARAM_construct_end(),
        };
        QByteArray key(kKeyBytes, '\0');
        const bool derived = derive
            && EVP_KDF_derive(derive.get(), reinterpret_cast<unsigned char *>(key.data()), size_t(key.size()),
                   parameters)
                == 1;
        // Wiped before the result is looked at, so that success and failure both clear the shared
        // value.
        secret.fill('\0');
        if (!derived)
            return std::nullopt;
        return key;
    }

private:
    // With a null argument OpenSSL allocates a new number, which this object then owns. The
    // constructor's body checks both numbers for null, as the initialisers can't report a failure.
    BigNumber m_prime {BN_get_rfc2409_prime_1024(nullptr)};
    // Taken from OpenSSL's secure heap where one has been set up, and from the ordinary heap
    // otherwise.
    BigNumber m_private {BN_secure_new()};
    QByteArray m_public;
};

// AES-128-CBC with PKCS#7 padding, as the encrypted session carries a secret.
std::optional<QByteArray> decrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &data)
{
    // OpenSSL reads 16 bytes from the key and IV pointers without knowing their real length, so
    // the sizes are checked here. Padded data is never empty and always fills whole blocks, since
    // PKCS#7 adds between 1 and 16 bytes.
    if (key.size() != kKeyBytes || iv.size() != kBlockBytes || data.isEmpty() || data.size() % kBlockBytes)
        return std::nullopt;
    const std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    // One block more than the input, the room EVP_DecryptUpdate asks for when padding is on.
    QByteArray plain(data.size() + kBlockBytes, '\0');
    int written = 0;
    int last = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(data.constData());
    auto *out = reinterpret_cast<unsigned char *>(plain.data());
    // The final call checks and strips the padding, so a wrong key usually fails there. For 32
    // bytes carrying a 20-byte secret, the update writes 16 and holds back the last block, the
    // final call adds 4, and the result is cut to 20.
    if (!context
        || EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr,
               reinterpret_cast<const unsigned char *>(key.constData()),
               reinterpret_cast<const unsigned char *>(iv.constData()))
            != 1
        || EVP_DecryptUpdate(context.get(), out, &written, in, int(data.size())) != 1
        || EVP_DecryptFinal_ex(context.get(), out + written, &last) != 1) {
        // Blocks may already have been decrypted when a later step fails, so the buffer is cleared
        // before it is dropped.
        plain.fill('\0');
        return std::nullopt;
    }
    plain.truncate(written + last);
    return plain;
}

// What a refusal on the bus means for the caller, by the error's name.
SecretStatus statusOf(const QDBusMessage &error)
{
    const QString name = error.errorName();
    if (name == QLatin1String("org.freedesktop.Secret.Error.IsLocked"))
        return SecretStatus::locked;
    if (name == QLatin1String("org.freedesktop.Secret.Error.NoSuchObject"))
        return SecretStatus::notFound;
    if (name == QLatin1String("org.freedesktop.DBus.Error.AccessDenied")
        || name == QLatin1String("org.freedesktop.DBus.Error.AuthFailed"))
        return SecretStatus::denied;
    static const char *const unavailable[] = {"ServiceUnknown", "NameHasNoOwner", "NoServer", "NoReply",
        "Timeout", "TimedOut", "Disconnected", "NoNetwork", "Spawn."};
    // Matched as prefixes, so "Spawn." covers the whole family of activation errors, such as
    // Spawn.ExecFailed. A name that matches nothing falls through to `failed`.
    for (const char *kind : unavailable) {
        if (name.startsWith(QLatin1String("org.freedesktop.DBus.Error.") + QLatin1String(kind)))
            return SecretStatus::serviceUnavailable;
    }
    return SecretStatus::failed;
}

SecretReadResult failedBy(const QDBusMessage &error)
{
    return SecretReadResult::failed(statusOf(error), error.errorMessage());
}

int remainingMs(const QDeadlineTimer &deadline)
{
    // An expired deadline has 0 ms left and is raised to 1, so the call still gets a short, finite
    // timeout.
    return int(std::max<qint64>(1, deadline.remainingTime()));
}

// The secret's bytes as text, byte for byte: an initial byte-order mark is kept as part of it.
SecretReadResult asText(const QByteArray &bytes)
{
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // The decoder does its work when its result is converted to QString. Naming the type forces
    // that here; with `auto`, hasError() below would be asked before anything had been decoded.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return SecretReadResult::failed(
            SecretStatus::decodeError, QStringLiteral("the item's data is not UTF-8 text"));
    return SecretReadResult::found(std::move(text));
}

// One session with the service, closed when it ends.
class Session
{
public:
    Session(QDBusConnection bus, std::chrono::milliseconds reach)
        : m_bus(std::move(bus))
    {
        // Needed only while the session opens: the derived key is kept in m_key, and the private
        // exponent goes away with this object.
        const KeyAgreement agreement;
        if (!agreement.publicValue().isEmpty()) {
            const QDBusMessage reply = open(kEncrypted, agreement.publicValue(), reach);
            // A service without the encrypted transfer is asked for the plain one, as every
            // client of the protocol does.
            if (reply.type() != QDBusMessage::ErrorMessage
                || reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NotSupported")) {
                // Any error other than NotSupported ends here as a failure, without a try at the
                // plain transfer. On success m_output holds the service's public value, which
                // keyFor needs, so take() must run first.
                if (take(reply)) {
                    m_key = agreement.keyFor(m_output.toByteArray());
                    if (!m_key)
                        m_failure = SecretReadResult::failed(
                            SecretStatus::failed, QStringLiteral("the service's key exchange was not valid"));
                }
                return;
            }
        }
        // m_key stays unset on this path, and that is what tells reveal() to hand the bytes on as
        // they came.
        take(open(QStringLiteral("plain"), QString(), reach));
    }
    ~Session()
    {
        // The path is set only by a take() that succeeded, so a session that never opened isn't
        // closed, while one whose key exchange failed afterwards is. send() doesn't wait for an
        // answer, so the destructor doesn't block.
        if (!m_path.path().isEmpty())
            m_bus.send(QDBusMessage::createMethodCall(
                kBusName, m_path.path(), kSessionInterface, QStringLiteral("Close")));
    }
    // A copy would close the same session a second time, and possibly while the other object still
    // used it.
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Why there is no session; none when there is one.
    [[nodiscard]] const std::optional<SecretReadResult> &failure() const { return m_failure; }
    [[nodiscard]] const QDBusObjectPath &path() const { return m_path; }

    // The secret's bytes from what the service sent for the session.
    [[nodiscard]] std::optional<QByteArray> reveal(
        const QByteArray &parameters, const QByteArray &value) const
    {
        if (!m_key)
            return value;
        // For an encrypted session `parameters` is the IV of this one secret; the plain path above
        // ignores it.
        return decrypt(*m_key, parameters, value);
    }

private:
    QDBusMessage open(const QString &algorithm, const QVariant &input, std::chrono::milliseconds reach)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            kBusName, kServicePath, kServiceInterface, QStringLiteral("OpenSession"));
        // OpenSession takes a string and a variant. The explicit QDBusVariant keeps the input
        // wrapped on the wire instead of being sent as a bare byte array or string.
        call << algorithm << QVariant::fromValue(QDBusVariant(input));
        return m_bus.call(call, QDBus::Block, int(reach.count()));
    }

    // Stores the two values of an OpenSession reply, the service's output and the session's path,
    // or records why there are none.
    bool take(const QDBusMessage &reply)
    {
        const QList<QVariant> arguments = reply.arguments();
        if (reply.type() != QDBusMessage::ReplyMessage || arguments.size() != 2) {
            // Whatever keeps a session from opening means nobody answers for secrets.
            m_failure = SecretReadResult::failed(SecretStatus::serviceUnavailable,
                reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage()
                                                           : QStringLiteral("the service opened no session"));
            return false;
        }
        m_output = qdbus_cast<QDBusVariant>(arguments[0]).variant();
        m_path = qdbus_cast<QDBusObjectPath>(arguments[1]);
        return true;
    }

    QDBusConnection m_bus;
    QVariant m_output;
    QDBusObjectPath m_path;
    // Set only for an encrypted session whose key exchange worked.
    std::optional<QByteArray> m_key;
    std::optional<SecretReadResult> m_failure;
};

} // namespace

SecretReadResult readFromSecretService(const QString &service, const QString &account,
    std::chrono::milliseconds reach, std::chrono::milliseconds operation)
{
    // D-Bus can marshal the attribute map only once its type is registered. Callers may be on
    // different threads, so the registration runs under a once_flag.
    static std::once_flag registered;
    std::call_once(registered, [] { qDBusRegisterMetaType<Attributes>(); });

    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return SecretReadResult::failed(SecretStatus::serviceUnavailable, bus.lastError().message());
    const Session session(bus, reach);
    if (session.failure())
        return *session.failure();
    // Started after the session is open, so the time spent on `reach` doesn't count. Search and
    // fetch share it: with an operation of 2000 ms and a search that takes 500, the fetch may use
    // about 1500.
    const QDeadlineTimer deadline(operation);

    QDBusMessage search = QDBusMessage::createMethodCall(
        kBusName, kServicePath, kServiceInterface, QStringLiteral("SearchItems"));
    search << QVariant::fromValue(
        Attributes {{QStringLiteral("service"), service}, {QStringLiteral("account"), account}});
    const QDBusMessage found = bus.call(search, QDBus::Block, remainingMs(deadline));
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() != 2)
        return found.type() == QDBusMessage::ErrorMessage
            ? failedBy(found)
            : SecretReadResult::failed(
                SecretStatus::failed, QStringLiteral("the service's search gave no answer"));
    // The service answers with two lists of item paths, the unlocked ones first and then the
    // locked ones.
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments()[0]);
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(found.arguments()[1]);
    // One item, as a lookup of one secret asks: an unlocked one if there is one. A locked item is
    // there all the same: it must not read as missing, or its owner would replace a secret it
    // merely could not see.
    if (unlocked.isEmpty()) {
        if (locked.isEmpty())
            return SecretReadResult::missing();
        return SecretReadResult::failed(
            SecretStatus::locked, QStringLiteral("the item's collection is locked"));
    }

    QDBusMessage get = QDBusMessage::createMethodCall(
        kBusName, unlocked.first().path(), kItemInterface, QStringLiteral("GetSecret"));
    // Names the session whose key and algorithm the service is to use for the secret.
    get << QVariant::fromValue(session.path());
    const QDBusMessage secret = bus.call(get, QDBus::Block, remainingMs(deadline));
    if (secret.type() == QDBusMessage::ErrorMessage) {
        const SecretReadResult failure = failedBy(secret);
        // Removed by someone else since the search: gone all the same.
        return failure.status == SecretStatus::notFound ? SecretReadResult::missing() : failure;
    }
    // Stays empty unless the reply has the expected shape, so the one comparison with the
    // session's path below also catches a wrong argument count or signature.
    QDBusObjectPath sessionPath;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
    if (secret.arguments().size() == 1) {
        const auto structure = secret.arguments()[0].value<QDBusArgument>();
        // The signature of a Secret: session path, parameters, value and content type. It is
        // checked first because the extraction below depends on exactly these types in this order.
        if (structure.currentSignature() == QLatin1String("(oayays)")) {
            structure.beginStructure();
            structure >> sessionPath >> parameters >> value >> contentType;
            structure.endStructure();
        }
    }
    if (sessionPath != session.path())
        return SecretReadResult::failed(
            SecretStatus::failed, QStringLiteral("the service gave no secret for the item"));
    std::optional<QByteArray> bytes = session.reveal(parameters, value);
    value.fill('\0');
    if (!bytes)
        return SecretReadResult::failed(
            SecretStatus::failed, QStringLiteral("the service's secret could not be decrypted"));
    SecretReadResult result = asText(*bytes);
    // The text has its own copy by now, so clearing the bytes doesn't touch the result.
    bytes->fill('\0');
    return result;
}

} // namespace brevane
