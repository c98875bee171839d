#pragma once

#include <QString>

namespace brevane {

// Why a secret operation did not do what was asked. `notFound` and
// `decodeError` stand where the macOS Keychain reports item-not-found
// (-25300) and its decode error (-26275).
enum class SecretStatus {
    ok,
    notFound,
    serviceUnavailable, // nothing answers for secrets on the session bus, or not in time
    locked, // the collection is locked and was not unlocked (prompt dismissed or impossible)
    denied, // the service refused the caller
    decodeError, // the stored data is not UTF-8 text
    failed, // any other refusal
};

// The enumerator's name ("notFound", "locked", ...), as diagnostics print it.
[[nodiscard]] QString secretStatusName(SecretStatus status);

// What a read found: the secret's text, no item, or a failure with its status.
// `detail` is the service's own explanation, for diagnostics; it never holds a secret.
struct SecretReadResult
{
    enum class Kind { found, failed, missing };

    Kind kind = Kind::missing;
    QString text;
    SecretStatus status = SecretStatus::notFound;
    QString detail;

    [[nodiscard]] static SecretReadResult found(QString text);
    [[nodiscard]] static SecretReadResult failed(SecretStatus status, QString detail = {});
    [[nodiscard]] static SecretReadResult missing();

    bool operator==(const SecretReadResult &) const = default;
};

// The outcome of a save or a removal: `ok`, `notFound` (a removal that found
// nothing to remove) or the failure's status, with the service's explanation.
struct SecretOutcome
{
    SecretStatus status = SecretStatus::ok;
    QString detail;

    [[nodiscard]] bool succeeded() const { return status == SecretStatus::ok; }
    bool operator==(const SecretOutcome &) const = default;
};

// The secrets of one application as the operating system keeps them: one
// text per account name, nothing kept on our side. Implementations are safe to
// call from any thread and block the caller for a bounded time at most.
//
// read, save and remove never ask the user anything: an item in a locked
// collection gives `locked` at once. Only unlock() may show the desktop's unlock
// prompt, and it too returns within its own (longer) bound, with the prompt
// perhaps still on screen.
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    [[nodiscard]] virtual SecretReadResult read(const QString &account) = 0;
    // Replaces the text of every item of the account, or adds one when there is none.
    [[nodiscard]] virtual SecretOutcome save(const QString &account, const QString &text) = 0;
    // Removes every item of the account; `notFound` when there was none.
    [[nodiscard]] virtual SecretOutcome remove(const QString &account) = 0;
    // Asks for the account's items to be unlocked (without any, for the collection a
    // save would add one to), which may show the unlock prompt. `ok` when nothing of
    // it is locked any more; `locked` when the prompt was dismissed; `serviceUnavailable`
    // when no answer came within the bound.
    [[nodiscard]] virtual SecretOutcome unlock(const QString &account) = 0;
};

} // namespace brevane
