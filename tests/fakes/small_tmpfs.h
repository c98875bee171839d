#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace brevane {

// A small tmpfs of a test's own, to meet a full disk the way a person does.
// It is mounted in a mount namespace private to the calling thread, so no
// other process ever sees it and it goes with the test process whatever
// happens; the code under test must write from that same thread. Mounting
// needs root (the tests run as root in CI) or an unprivileged user namespace;
// where neither is there, mounted() is false and whyNot() says why.
class SmallTmpfs
{
public:
    explicit SmallTmpfs(qint64 bytes);
    ~SmallTmpfs();
    Q_DISABLE_COPY_MOVE(SmallTmpfs)

    [[nodiscard]] bool mounted() const { return m_mounted; }
    [[nodiscard]] const QString &whyNot() const { return m_whyNot; }
    // The mount point; empty on the tmpfs at first.
    [[nodiscard]] QString path() const { return m_dir.path(); }

    // Fills every last byte with a filler file; true when a write of one more
    // byte fails with ENOSPC.
    [[nodiscard]] bool fill();
    // Gives the filler's room back.
    void drain();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_whyNot;
};

} // namespace brevane
