#pragma once

#include <QString>
#include <QtGlobal>

namespace brevane {

// The commands that archive one message of the selected mailbox, each chosen from the server's answer
// to the one before: UID MOVE; without MOVE, UID COPY, flag the original \Deleted and UID EXPUNGE it.
// Without UIDPLUS the original is left flagged \Deleted and the result is partial: a mailbox-wide
// EXPUNGE would also remove every other message someone flagged deleted. A NO or BAD is never taken
// for success. The session runs the plan on the watcher's IMAP queue; the plan itself does no I/O.
class IMAPArchivePlan
{
public:
    struct Step
    {
        enum class Kind {
            // Send `command` and hand its answer to next().
            send,
            // The message is in the archive mailbox and gone from the selected one.
            archived,
            // Copied into the archive mailbox; the original stays, flagged \Deleted, because the
            // server cannot expunge one message alone. `text` says so.
            copiedOnly,
            // Nothing more to do; `text` says what was refused.
            failed,
        };
        Kind kind = Kind::failed;
        QString command;
        QString text;

        bool operator==(const Step &) const = default;
    };

    IMAPArchivePlan(qint64 uid, QString mailbox);

    // The first command (UID MOVE).
    [[nodiscard]] Step start();
    // What to do after the last command was answered OK (`ok`) or NO/BAD. Once a step other than
    // `send` was given, the plan stays there.
    [[nodiscard]] Step next(bool ok);

private:
    enum class Stage { notStarted, move, copy, flagDeleted, expungeOne, done };

    qint64 m_uid;
    QString m_mailbox;
    Stage m_stage = Stage::notStarted;
    Step m_final;
};

} // namespace brevane
