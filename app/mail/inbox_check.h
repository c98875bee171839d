#pragma once

#include "app/mail/imap_session.h"
#include "core/mail/imap_parse.h"
#include "core/mail/new_mail_tracker.h"

#include <QtGlobal>

#include <optional>

// The part of an e-mail poll that finds new mail, asking the server only for what the new-mail
// tracker needs to decide as it would from every unseen UID: STATUS INBOX first, which ends the
// poll when the mailbox has not changed since a poll that found nothing new (its HIGHESTMODSEQ,
// where the server keeps one) or when no message got a UID above the tracker's mark (UIDNEXT);
// otherwise SELECT INBOX and the unseen UIDs above that mark (all of them only when the tracker
// seeds). A poll where nothing changed so receives a few hundred bytes whatever the unread count.
// Runs on the caller's thread (the watcher's queue), blocking on the session.
namespace brevane::InboxCheck {

struct Result
{
    NewMailTracker::Outcome outcome;
    // How many unseen UIDs the server listed.
    qsizetype listed = 0;
};

// What one mailbox's checks keep between polls, beside its tracker.
struct Memory
{
    // Cleared when the server refuses HIGHESTMODSEQ in STATUS (no CONDSTORE).
    bool askModSeq = true;
    // The mailbox as STATUS showed it before the last poll that found nothing new.
    struct Quiet
    {
        IMAPParse::MailboxStatus status;
        qint64 modSeq = 0;
    };
    std::optional<Quiet> quiet;
};

// `tracker` moves on with the outcome; the caller keeps a copy when it may need to go back (and
// then clears memory.quiet).
[[nodiscard]] IMAPResult<Result> run(IMAPSession &session, NewMailTracker &tracker, Memory &memory);

} // namespace brevane::InboxCheck
