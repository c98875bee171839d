/*
 * Runs one poll as a chain of STATUS, SELECT and SEARCH, where a failure on the wire ends the
 * chain with that error. The tracker is asked whether a search is needed once with the STATUS
 * numbers and again with those of SELECT, and its observe() runs once, at the end of a poll that
 * succeeds. The quiet mark in `memory` is taken out at the start and put back only after a poll
 * with nothing new, so a failed poll leaves none.
 */
#include "app/mail/inbox_check.h"

#include "core/mail/imap_command.h"

namespace brevane::InboxCheck {

namespace {

IMAPError badResponse(const QString &text)
{
    return {IMAPError::Kind::badResponse, text, QAbstractSocket::UnknownSocketError};
}

// Only a `fresh` outcome without UIDs counts; an outcome of another kind leaves no quiet mark,
// even when its list is empty.
bool nothingNew(const NewMailTracker::Outcome &outcome)
{
    return outcome.kind == NewMailTracker::Outcome::Kind::fresh && outcome.uids.isEmpty();
}

} // namespace

IMAPResult<Result> run(IMAPSession &session, NewMailTracker &tracker, Memory &memory)
{
    using Search = NewMailTracker::UnseenSearch;
    const std::optional<Memory::Quiet> quiet = std::exchange(memory.quiet, std::nullopt);

    const IMAPResult<IMAPSession::Reply> stated = session.command(IMAPCommand::statusInbox(memory.askModSeq));
    if (!stated.ok())
        return stated.error();
    std::optional<Memory::Quiet> now;
    if (stated.value().ok) {
        const QString text = IMAPCommand::responseText(stated.value().response);
        const IMAPParse::MailboxStatus status = IMAPParse::statusAttributes(text);
        const std::optional<qint64> modSeq = IMAPParse::statusHighestModSeq(text);
        // Without a HIGHESTMODSEQ `now` stays empty and the next poll cannot take the shortcut.
        // With equal status, a mark of 900 against 900 now ends the poll; 901 leaves the decision
        // to the tracker.
        if (modSeq)
            now = Memory::Quiet {status, *modSeq};
        // Unchanged since a poll that found nothing new: the same search would find the same.
        const bool unchanged =
            tracker.isPrimed() && quiet && now && quiet->status == status && quiet->modSeq == now->modSeq;
        if (unchanged || tracker.unseenSearch(status).kind == Search::Kind::none) {
            // No search ran, so `listed` is 0 here even if the mailbox holds unseen mail.
            Result result {tracker.observe(status, {}), 0};
            if (nothingNew(result.outcome))
                memory.quiet = now;
            return result;
        }
    } else if (memory.askModSeq) {
        // No CONDSTORE: the next polls ask without it and rely on UIDNEXT alone.
        memory.askModSeq = false;
    }

    const IMAPResult<IMAPSession::Reply> selected = session.command(IMAPCommand::selectInbox());
    if (!selected.ok())
        return selected.error();
    if (!selected.value().ok)
        return badResponse(QStringLiteral("SELECT failed"));
    // Mail may have arrived since STATUS, so the search is chosen from SELECT's numbers, and
    // observe() gets the same ones.
    const IMAPParse::MailboxStatus status =
        IMAPParse::selectStatus(IMAPCommand::responseText(selected.value().response));

    QList<qint64> unseen;
    const Search search = tracker.unseenSearch(status);
    if (search.kind != Search::Kind::none) {
        const IMAPResult<IMAPSession::Reply> searched =
            session.command(search.kind == Search::Kind::all ? IMAPCommand::searchUnseen()
                                                             : IMAPCommand::searchUnseenFrom(search.from));
        if (!searched.ok())
            return searched.error();
        if (!searched.value().ok)
            return badResponse(QStringLiteral("SEARCH failed"));
        unseen = IMAPParse::searchUIDs(IMAPCommand::responseText(searched.value().response));
    }
    Result result {tracker.observe(status, unseen), unseen.size()};
    // The STATUS was taken before the search: a change in between makes the next STATUS differ.
    if (nothingNew(result.outcome))
        memory.quiet = now;
    return result;
}

} // namespace brevane::InboxCheck
