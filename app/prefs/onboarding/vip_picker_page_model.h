#pragma once

#include "app/messages/vip_suggestion.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace brevane {

class ContactsPickerModel;
class ContactsStore;
class PermissionsModel;
class SerialQueue;
class VIPStore;

// The guide's "Who gets through?" page: the people texted most are suggested
// and switched on as VIPs at once, each can be switched off and on, more come
// from the embedded contacts picker, and a preview shows how the selected one's
// text would pin. Every change goes straight into the VIP store. Made each
// time its page comes on screen; main thread only.
class VIPPickerPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The guide makes its VIP page's model")
    Q_MOC_INCLUDE("app/messages/contacts_picker_model.h")
    Q_PROPERTY(bool loading READ loading NOTIFY changed FINAL)
    // One map per suggestion: handle, title, detail (the handle under a name, else ""), pinned, photo
    // ("" or a data URL), accessibleName.
    Q_PROPERTY(QVariantList suggestions READ suggestionRows NOTIFY changed FINAL)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed FINAL)
    Q_PROPERTY(QString header READ header NOTIFY changed FINAL)
    Q_PROPERTY(bool hasVips READ hasVips NOTIFY changed FINAL)
    // A CardPresentation for the preview: the selected VIP's, else the sample (invalid with no VIP).
    Q_PROPERTY(QVariant previewCard READ previewCard NOTIFY changed FINAL)
    Q_PROPERTY(QString previewCaption READ previewCaption NOTIFY changed FINAL)
    Q_PROPERTY(ContactsPickerModel *picker READ picker CONSTANT FINAL)

public:
    static constexpr int kLimit = 5;
    static constexpr int kDays = 90;

    // Starts the suggestion load (with access) at once: the page has just come on screen. The
    // load and the picker read `contacts` on `contactsQueue`, one read at a time; the queue
    // outlives the page. `phonePeople` answers, on the main thread, the people of the phone's
    // conversations over the last days given, ranked; they join the ranking.
    VIPPickerPageModel(PermissionsModel &perms, VIPStore &vips, ContactsStore *contacts,
        SerialQueue &contactsQueue, std::function<QList<VIPSuggestion>(int days)> phonePeople = {},
        QObject *parent = nullptr);
    ~VIPPickerPageModel() override;
    Q_DISABLE_COPY_MOVE(VIPPickerPageModel)

    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] const QList<VIPSuggestion> &suggestions() const { return m_suggestions; }
    [[nodiscard]] QVariantList suggestionRows() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString header() const;
    [[nodiscard]] bool hasVips() const;
    [[nodiscard]] QVariant previewCard() const;
    [[nodiscard]] QString previewCaption() const;
    [[nodiscard]] QString previewTitle() const;
    [[nodiscard]] ContactsPickerModel *picker() const { return m_picker.get(); }

    void adoptSuggestions(const QList<VIPSuggestion> &suggestions);
    // The store's half of the adoption, which runs even when the page has gone by then.
    static void pinSuggestions(VIPStore &vips, const QList<VIPSuggestion> &suggestions);
    [[nodiscard]] bool isPinned(const QString &handle) const;
    Q_INVOKABLE void setPinned(bool pinned, const QString &handle);
    void addPicked(const QString &name, const QString &handle, const std::optional<QByteArray> &thumbnail);
    Q_INVOKABLE void select(const QString &handle);

Q_SIGNALS:
    void changed();

private:
    void loadSuggestions();
    void refreshPreview();
    [[nodiscard]] const VIPSuggestion *suggestion(const QString &handle) const;

    PermissionsModel &m_perms;
    VIPStore &m_vips;
    ContactsStore *m_contacts;
    SerialQueue &m_contactsQueue;
    std::function<QList<VIPSuggestion>(int days)> m_phonePeople;
    std::unique_ptr<ContactsPickerModel> m_picker;
    bool m_loading = false;
    QList<VIPSuggestion> m_suggestions;
    std::optional<QString> m_selectedHandle;
    QVariant m_previewCard;
    QString m_previewTitle;
};

} // namespace brevane
