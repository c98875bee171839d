/*
 * Turns the server's answers into the next IMAP command, as a small state machine for one message.
 * start() gives the first command, and next() either moves the stage on or ends the plan. The
 * ending is kept in m_final, which later next() calls hand back unchanged, whatever they are told.
 */
#include "core/mail/imap_archive_plan.h"

#include "core/mail/imap_command.h"

namespace brevane {

namespace {

IMAPArchivePlan::Step send(QString command)
{
    return {IMAPArchivePlan::Step::Kind::send, std::move(command), {}};
}

IMAPArchivePlan::Step outcome(IMAPArchivePlan::Step::Kind kind, QString text = {})
{
    return {kind, {}, std::move(text)};
}

} // namespace

IMAPArchivePlan::IMAPArchivePlan(qint64 uid, QString mailbox)
    : m_uid(uid)
    , m_mailbox(std::move(mailbox))
{ }

IMAPArchivePlan::Step IMAPArchivePlan::start()
{
    m_stage = Stage::move;
    return send(QStringLiteral("UID MOVE %1 ").arg(m_uid) + IMAPCommand::quoted(m_mailbox));
}

IMAPArchivePlan::Step IMAPArchivePlan::next(bool ok)
{
    using Kind = Step::Kind;
    switch (m_stage) {
    case Stage::notStarted:
        return start();
    case Stage::move:
        if (ok) {
            m_final = outcome(Kind::archived);
            break;
        }
        // No MOVE extension, or MOVE refused: copy, then remove the original alone.
        m_stage = Stage::copy;
        return send(QStringLiteral("UID COPY %1 ").arg(m_uid) + IMAPCommand::quoted(m_mailbox));
    case Stage::copy:
        // The original is flagged only after COPY was answered OK; flagging it earlier could lose
        // the only copy.
        if (!ok) {
            m_final = outcome(Kind::failed, QStringLiteral("COPY to %1 failed").arg(m_mailbox));
            break;
        }
        m_stage = Stage::flagDeleted;
        return send(QStringLiteral("UID STORE %1 +FLAGS (\\Deleted)").arg(m_uid));
    case Stage::flagDeleted:
        if (!ok) {
            // The UID is filled in first, so a "%1" inside the mailbox name is not taken for a
            // placeholder.
            m_final = outcome(Kind::failed,
                QStringLiteral("could not flag %1 deleted after copying to %2").arg(m_uid).arg(m_mailbox));
            break;
        }
        m_stage = Stage::expungeOne;
        return send(QStringLiteral("UID EXPUNGE %1").arg(m_uid));
    case Stage::expungeOne:
        m_final = ok
            ? outcome(Kind::archived)
            : outcome(Kind::copiedOnly,
                QStringLiteral("copied %1 to %2; the server cannot expunge one message, so the original "
                               "stays flagged deleted")
                    .arg(m_uid)
                    .arg(m_mailbox));
        break;
    case Stage::done:
        break;
    }
    // Reached only by a break: stages that send a command return above, so m_final is set by now.
    m_stage = Stage::done;
    return m_final;
}

} // namespace brevane
