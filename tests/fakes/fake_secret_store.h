#pragma once

#include "platform/secrets/secret_store.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>
#include <optional>

namespace brevane {

// An in-memory SecretStore for tests: holds texts per account, can be told to
// fail each kind of call with a status, counts the calls that reach it, and can
// run a test's code in the middle of a read (after the value was taken, before it
// is returned) to stage a race. Safe to use from several threads.
class FakeSecretStore final : public SecretStore
{
public:
    [[nodiscard]] SecretReadResult read(const QString &account) override;
    [[nodiscard]] SecretOutcome save(const QString &account, const QString &text) override;
    [[nodiscard]] SecretOutcome remove(const QString &account) override;
    // What `onUnlock` answers, run without the fake's lock held (so it may block, as a
    // prompt waiting for a person does, or call back into the fake); without one, the
    // prompt is dismissed: `locked`.
    [[nodiscard]] SecretOutcome unlock(const QString &account) override;

    // std::nullopt lets calls succeed again.
    void failReadsWith(std::optional<SecretStatus> status);
    void failSavesWith(std::optional<SecretStatus> status);
    void failRemovesWith(std::optional<SecretStatus> status);

    // Runs once per read, without the fake's lock held, so it may call back into
    // the fake (or into code that uses it).
    void setDuringRead(std::function<void(const QString &account)> hook);
    void setOnUnlock(std::function<SecretOutcome(const QString &account)> handler);

    // Puts an item in place (or takes it away) without counting a call.
    void setItem(const QString &account, std::optional<QString> text);
    [[nodiscard]] std::optional<QString> item(const QString &account) const;

    [[nodiscard]] int readCount() const;
    [[nodiscard]] int saveCount() const;
    [[nodiscard]] int removeCount() const;
    [[nodiscard]] int unlockCount() const;

private:
    mutable QMutex m_mutex;
    QHash<QString, QString> m_items;
    std::optional<SecretStatus> m_readFailure;
    std::optional<SecretStatus> m_saveFailure;
    std::optional<SecretStatus> m_removeFailure;
    std::function<void(const QString &)> m_duringRead;
    std::function<SecretOutcome(const QString &)> m_onUnlock;
    int m_reads = 0;
    int m_saves = 0;
    int m_removes = 0;
    int m_unlocks = 0;
};

} // namespace brevane
