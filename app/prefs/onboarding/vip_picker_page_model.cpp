/*
 * Turns the people found and picked into entries of the VIP store, and derives the page's texts
 * and preview from that store. A load on the contacts queue yields suggestions that are pinned as
 * they arrive; later switches and picks change the store, move the selection and rebuild the
 * preview. Whether someone is pinned is looked up in the store each time, so the page holds no
 * second copy of it. One signal covers every property that can change, and the store, the
 * permissions and the picker set it off too.
 */
#include "app/prefs/onboarding/vip_picker_page_model.h"

#include "app/base/permissions_model.h"
#include "app/cards/card_presentation.h"
#include "app/messages/contacts_picker_model.h"
#include "app/messages/vip_store.h"
#include "app/surface/notch_view_texts.h"
#include "core/cards/activity_item.h"
#include "platform/dispatch/serial_queue.h"

#include <QDir>
#include <QImage>
#include <QPointer>

#include <algorithm>

namespace brevane {

using namespace Qt::StringLiterals;

namespace {

QString titleOf(const VIPSuggestion &suggestion)
{
    return suggestion.name.value_or(suggestion.handle);
}

std::optional<QString> savedPhoto(const std::optional<QByteArray> &thumbnail)
{
    return thumbnail ? VIPStore::savePhoto(*thumbnail) : std::nullopt;
}

// Handles are compared as exact strings: the same number written in another way counts as someone
// else.
bool pinnedIn(const VIPStore &vips, const QString &handle)
{
    const QList<EditableVIP> &contacts = vips.contacts();
    return std::any_of(
        contacts.begin(), contacts.end(), [&handle](const EditableVIP &vip) { return vip.phone == handle; });
}

} // namespace

VIPPickerPageModel::VIPPickerPageModel(PermissionsModel &perms, VIPStore &vips, ContactsStore *contacts,
    SerialQueue &contactsQueue, std::function<QList<VIPSuggestion>(int days)> phonePeople, QObject *parent)
    : QObject(parent)
    , m_perms(perms)
    , m_vips(vips)
    , m_contacts(contacts)
    , m_contactsQueue(contactsQueue)
    , m_phonePeople(std::move(phonePeople))
    , m_picker(std::make_unique<ContactsPickerModel>(contacts, &contactsQueue,
          [this](const QString &name, const QString &handle, const std::optional<QByteArray> &thumbnail) {
              addPicked(name, handle, thumbnail);
          }))
{
    connect(&m_vips, &VIPStore::contactsChanged, this, &VIPPickerPageModel::changed);
    connect(&m_perms, &PermissionsModel::fullDiskAccessChanged, this, &VIPPickerPageModel::changed);
    connect(m_picker.get(), &ContactsPickerModel::stateChanged, this, &VIPPickerPageModel::changed);
    loadSuggestions();
}

VIPPickerPageModel::~VIPPickerPageModel() = default;

void VIPPickerPageModel::loadSuggestions()
{
    if (!m_perms.fullDiskAccess() || !m_suggestions.isEmpty() || m_loading)
        return;
    m_loading = true;
    QStringList handles;
    // The store and the phone's people are read here, before the work is queued. The task carries
    // copies, so it reads neither from the queue.
    for (const EditableVIP &vip : m_vips.contacts())
        handles << vip.phone;
    // The page can be destroyed while the load runs, so the task holds guarded pointers and not
    // this. With the page alive, its rows and preview follow the result; with the page gone, the
    // people are still pinned; with the store gone as well, the result is dropped.
    QPointer<VIPPickerPageModel> page(this);
    QPointer<VIPStore> store(&m_vips);
    ContactsStore *contacts = m_contacts;
    const QList<VIPSuggestion> phone = m_phonePeople ? m_phonePeople(kDays) : QList<VIPSuggestion> {};
    m_contactsQueue.async([handles, contacts, page, store, phone] {
        VIPSuggestion::load(
            kLimit, kDays, handles, contacts,
            [page, store](QList<VIPSuggestion> result) {
                if (page)
                    page->adoptSuggestions(result);
                else if (store)
                    pinSuggestions(*store, result);
            },
            phone);
    });
}

void VIPPickerPageModel::pinSuggestions(VIPStore &vips, const QList<VIPSuggestion> &suggestions)
{
    if (suggestions.isEmpty())
        return;
    // The check runs against this growing copy, so a handle that comes twice is added once: a
    // store with A and suggestions A, B, B end as A, B. Entries already there keep their place,
    // name and photo, and a photo is saved just for a person being added.
    QList<EditableVIP> contacts = vips.contacts();
    for (const VIPSuggestion &suggestion : suggestions) {
        const bool pinned = std::any_of(contacts.begin(), contacts.end(),
            [&suggestion](const EditableVIP &vip) { return vip.phone == suggestion.handle; });
        if (!pinned) {
            contacts.append(EditableVIP {.name = titleOf(suggestion),
                .phone = suggestion.handle,
                .imageFilename = savedPhoto(suggestion.thumbnail)});
        }
    }
    // The whole batch goes in as one change and one save, not one per person.
    vips.setContacts(contacts);
    vips.save();
}

void VIPPickerPageModel::adoptSuggestions(const QList<VIPSuggestion> &suggestions)
{
    m_suggestions = suggestions;
    if (!suggestions.isEmpty()) {
        // Pinning has to come before the preview, which looks the selected handle up in the store
        // and stays empty for someone not yet there.
        pinSuggestions(m_vips, suggestions);
        m_selectedHandle = suggestions.first().handle;
        refreshPreview();
    }
    m_loading = false;
    Q_EMIT changed();
}

bool VIPPickerPageModel::isPinned(const QString &handle) const
{
    return pinnedIn(m_vips, handle);
}

// The pointer leads into m_suggestions and holds until that list is replaced. Null means the
// handle was not suggested.
const VIPSuggestion *VIPPickerPageModel::suggestion(const QString &handle) const
{
    for (const VIPSuggestion &s : m_suggestions) {
        if (s.handle == handle)
            return &s;
    }
    return nullptr;
}

void VIPPickerPageModel::setPinned(bool pinned, const QString &handle)
{
    const VIPSuggestion *found = suggestion(handle);
    // Name and photo come from the suggestion, so a handle without one can be neither switched on
    // nor off here.
    if (!found)
        return;
    if (pinned) {
        m_vips.add(titleOf(*found), handle, savedPhoto(found->thumbnail));
    } else {
        const QList<EditableVIP> &contacts = m_vips.contacts();
        const auto first = std::find_if(contacts.begin(), contacts.end(),
            [&handle](const EditableVIP &vip) { return vip.phone == handle; });
        // Someone no longer in the store needs no removal; the selection below still moves to
        // them.
        if (first != contacts.end()) {
            m_vips.remove(*first);
            m_vips.save();
        }
    }
    // Selected even when switched off. The preview then finds no entry for the handle, and
    // previewCard falls back to the sample card, or to an empty card if that was the last VIP.
    select(handle);
}

void VIPPickerPageModel::addPicked(
    const QString &name, const QString &handle, const std::optional<QByteArray> &thumbnail)
{
    // Someone picked gets no row among the suggestions; the selection is what brings them into the
    // preview.
    m_vips.add(name, handle, savedPhoto(thumbnail));
    select(handle);
}

void VIPPickerPageModel::select(const QString &handle)
{
    m_selectedHandle = handle;
    refreshPreview();
    Q_EMIT changed();
}

void VIPPickerPageModel::refreshPreview()
{
    // Cleared first, so that no selection, or a selected handle missing from the store, leaves no
    // trace of the person shown before. Signalling the change is left to the callers.
    m_previewCard = {};
    m_previewTitle.clear();
    if (!m_selectedHandle)
        return;
    for (const EditableVIP &vip : m_vips.contacts()) {
        if (vip.phone != *m_selectedHandle)
            continue;
        ActivityItem item = NotchViewTexts::sampleItem();
        item.id = QUuid::createUuid();
        item.title = vip.name;
        item.replyHandle = *m_selectedHandle;
        // The store keeps a bare file name, which is resolved against the photos directory here.
        item.imagePath = vip.imageFilename
            ? std::optional<QString>(QDir(VIPStore::photosDirectory()).filePath(*vip.imageFilename))
            : std::nullopt;
        m_previewTitle = vip.name;
        m_previewCard = QVariant::fromValue(CardPresentation(item));
        return;
    }
}

QVariantList VIPPickerPageModel::suggestionRows() const
{
    QVariantList rows;
    for (const VIPSuggestion &s : m_suggestions) {
        QString photo;
        // The bytes are decoded once as a test: a thumbnail that is no readable image gives an
        // empty photo and not a broken data URL.
        if (s.thumbnail && !QImage::fromData(*s.thumbnail).isNull())
            photo = u"data:image;base64,"_s + QString::fromLatin1(s.thumbnail->toBase64());
        rows << QVariantMap {{u"handle"_s, s.handle}, {u"title"_s, titleOf(s)},
            {u"detail"_s, s.name ? s.handle : QString()}, {u"pinned"_s, isPinned(s.handle)},
            {u"photo"_s, photo}, {u"accessibleName"_s, u"Pin texts from "_s + titleOf(s)}};
    }
    return rows;
}

QString VIPPickerPageModel::subtitle() const
{
    // The order matters: loading hides the rest, and found people come before the access check, so
    // they are announced even if access has since been lost.
    if (m_loading)
        return u"One moment."_s;
    if (!m_suggestions.isEmpty())
        return u"We found the people you text most and turned them on. Change any of them."_s;
    // Reached with access when the load found nobody.
    if (m_perms.fullDiskAccess())
        return u"Pick the people whose texts should pin to your notch."_s;
    // Only what can be picked here is offered here.
    if (m_picker && m_picker->state() == ContactsPickerModel::State::missing)
        return u"Without a phone connected through KDE Connect Brevane can't suggest anyone, but you can still add people in Preferences › Text VIPs."_s;
    return u"Without a phone connected through KDE Connect Brevane can't suggest anyone, but you can still pick people below."_s;
}

QString VIPPickerPageModel::header() const
{
    return m_suggestions.isEmpty() ? u"ADD PEOPLE"_s : u"ANYONE ELSE"_s;
}

bool VIPPickerPageModel::hasVips() const
{
    return !m_vips.contacts().isEmpty();
}

QVariant VIPPickerPageModel::previewCard() const
{
    if (!hasVips())
        return QVariant::fromValue(CardPresentation());
    // An invalid variant is how refreshPreview says it found no one to show.
    return m_previewCard.isValid() ? m_previewCard : QVariant::fromValue(NotchViewTexts::sampleCard());
}

QString VIPPickerPageModel::previewTitle() const
{
    return m_previewTitle;
}

QString VIPPickerPageModel::previewCaption() const
{
    if (!hasVips())
        return u"Nothing will reach the notch. You can change this any time in Preferences › Text VIPs."_s;
    // With Ana selected this reads "A text from Ana pins like this until you deal with it."; with
    // no title it says "a VIP", to go with the sample card.
    return u"A text from "_s + (m_previewTitle.isEmpty() ? u"a VIP"_s : m_previewTitle)
        + u" pins like this until you deal with it."_s;
}

} // namespace brevane
