#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace brevane {

// Writes a real Messages database (chat.db) for tests, with the tables and
// columns the application reads: message, handle, chat, chat_message_join and
// chat_handle_join. Each call opens the file, writes and closes it again, so
// no connection of the test is open while the code under test reads.
class ChatDatabase
{
public:
    // Creates the folders and the database at `path` (in rollback-journal
    // mode). With `schema` false the file gets no tables; add your own with exec().
    explicit ChatDatabase(QString path, bool schema = true);

    [[nodiscard]] const QString &path() const { return m_path; }

    // Runs SQL that returns no rows; aborts the test program on error.
    void exec(const QString &sql) const;

    // Row id of a new handle (a phone number or an e-mail address).
    qint64 addHandle(const QString &id) const;
    // Row id of a new chat with `participants` handle rows in chat_handle_join.
    qint64 addChat(const QString &guid, int participants) const;
    // Inserts a message with the given row id, from `handle` (a handle row
    // id), in each of `chats` (chat row ids), with an optional room name.
    void addMessage(qint64 rowID, const std::optional<QString> &text, qint64 handle,
        const QList<qint64> &chats = {}, const std::optional<QString> &roomName = std::nullopt,
        bool isFromMe = false) const;

private:
    [[nodiscard]] qint64 insert(const QString &sql) const;

    QString m_path;
};

} // namespace brevane
