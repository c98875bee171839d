#pragma once

#include "app/prefs/email_sender_list_model.h"
#include "app/prefs/mailbox_list_model.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace brevane {

class EmailStore;
class SettingsModel;

// The Email VIPs pane: its mailbox cards, its sender rows, where e-mail cards open, and the save
// button's action. Made by the Preferences window; the store and the settings outlive it. Main thread.
class EmailVIPsPaneModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Preferences window makes the Email VIPs pane's model")
    Q_PROPERTY(MailboxListModel *mailboxes READ mailboxes CONSTANT FINAL)
    Q_PROPERTY(EmailSenderListModel *senders READ senders CONSTANT FINAL)
    Q_PROPERTY(bool emptyNoteVisible READ emptyNoteVisible NOTIFY accountsChanged FINAL)
    // With a Gmail mailbox the picker and its note show; otherwise a single note.
    Q_PROPERTY(bool openInPickerVisible READ openInPickerVisible NOTIFY accountsChanged FINAL)
    Q_PROPERTY(QStringList openTargetTitles READ openTargetTitles CONSTANT FINAL)
    // -1 when the stored value is none of the options.
    Q_PROPERTY(int openTargetIndex READ openTargetIndex NOTIFY openTargetIndexChanged FINAL)
    // Where e-mail cards open: under the picker with a Gmail mailbox, alone otherwise.
    Q_PROPERTY(QString openInNote READ openInNote NOTIFY accountsChanged FINAL)

public:
    static const QString kEmptyNote;
    static const QString kPickerNote;
    static const QString kMailAppNote;

    EmailVIPsPaneModel(
        EmailStore &store, SettingsModel &settings, MailboxListModel *mailboxes, QObject *parent = nullptr);

    [[nodiscard]] MailboxListModel *mailboxes() const { return m_mailboxes; }
    [[nodiscard]] EmailSenderListModel *senders() { return &m_senders; }
    [[nodiscard]] bool emptyNoteVisible() const;
    [[nodiscard]] bool openInPickerVisible() const;
    [[nodiscard]] static QStringList openTargetTitles();
    [[nodiscard]] int openTargetIndex() const;
    [[nodiscard]] QString openInNote() const;

    Q_INVOKABLE void setOpenTargetIndex(int index);
    Q_INVOKABLE void addMailbox();
    // The save button's action; saveFinished() brings the outcome once the keyring has answered.
    Q_INVOKABLE void save();

Q_SIGNALS:
    void accountsChanged();
    void openTargetIndexChanged();
    void saveFinished(bool ok);

private:
    EmailStore &m_store;
    SettingsModel &m_settings;
    MailboxListModel *m_mailboxes;
    EmailSenderListModel m_senders;
};

} // namespace brevane
