#pragma once

#include "app/messages/vip_suggestion.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace brevane {

class ContactsStore;
class GeneralPaneModel;
class PermissionsModel;
class PreferencesModel;
class ScheduledWork;
class SerialQueue;
class SettingsModel;
class TestTextPageModel;
class UserDefaults;
class VIPPickerPageModel;
class VIPStore;

// The setup guide's state: which of its six pages shows, the footer's Back,
// dots and forward button, every move between pages (buttons, the automatic
// advances, the one-shot resume after a relaunch) and the summary's values.
// The VIP and test pages get a model of their own, made anew each time their
// page comes on screen and dropped when it leaves.
//
// Made by the onboarding window for one showing; main thread only.
class OnboardingModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The onboarding window makes the guide's model")
    Q_MOC_INCLUDE("app/base/permissions_model.h")
    Q_MOC_INCLUDE("app/cards/settings_model.h")
    Q_MOC_INCLUDE("app/prefs/general_pane_model.h")
    Q_MOC_INCLUDE("app/prefs/onboarding/test_text_page_model.h")
    Q_MOC_INCLUDE("app/prefs/onboarding/vip_picker_page_model.h")
    Q_PROPERTY(PermissionsModel *perms READ perms CONSTANT FINAL)
    Q_PROPERTY(SettingsModel *settings READ settings CONSTANT FINAL)
    // The "Start at login" switch shares the General pane's rule.
    Q_PROPERTY(GeneralPaneModel *general READ general CONSTANT FINAL)
    Q_PROPERTY(int page READ page NOTIFY pageChanged FINAL)
    Q_PROPERTY(QString pageName READ pageName NOTIFY pageChanged FINAL)
    // Whether the last move was an automatic one (a spring rather than the default fade).
    Q_PROPERTY(bool pageSprung READ pageSprung NOTIFY pageChanged FINAL)
    Q_PROPERTY(int pageCount READ pageCount CONSTANT FINAL)
    Q_PROPERTY(QString stepText READ stepText NOTIFY pageChanged FINAL)
    Q_PROPERTY(bool backEnabled READ backEnabled NOTIFY pageChanged FINAL)
    Q_PROPERTY(QString forwardLabel READ forwardLabel NOTIFY forwardChanged FINAL)
    // Whether Return presses the forward button.
    Q_PROPERTY(bool forwardIsDefault READ forwardIsDefault NOTIFY pageChanged FINAL)
    // Each changes only when a new one is made for its page coming on screen: the page leaving keeps
    // the model it was made over until it is gone itself.
    Q_PROPERTY(TestTextPageModel *testPage READ testPage NOTIFY testPageChanged FINAL)
    Q_PROPERTY(VIPPickerPageModel *vipPage READ vipPage NOTIFY vipPageChanged FINAL)
    Q_PROPERTY(QString vipCountLine READ vipCountLine NOTIFY summaryChanged FINAL)
    Q_PROPERTY(bool hasVips READ hasVips NOTIFY summaryChanged FINAL)
    Q_PROPERTY(QString modeLine READ modeLine NOTIFY summaryChanged FINAL)
    Q_PROPERTY(bool modeFromFocus READ modeFromFocus NOTIFY summaryChanged FINAL)
    Q_PROPERTY(QString focusSetupSteps READ focusSetupSteps CONSTANT FINAL)
    // One map per mode, in order: "word" (as the Focus command names it) and "title".
    Q_PROPERTY(QVariantList modeChoices READ modeChoices CONSTANT FINAL)
    // Where "Built in the open" leads; "" hides the link.
    Q_PROPERTY(QString websiteUrl READ websiteUrl CONSTANT FINAL)
    // Whether the crash-report opt-in is offered: only where the build can send reports.
    Q_PROPERTY(bool crashReportsAvailable READ crashReportsAvailable CONSTANT FINAL)

public:
    enum class Page { welcome = 0, fullDisk = 1, vips = 2, test = 3, focus = 4, allSet = 5 };
    Q_ENUM(Page)
    static constexpr int kPageCount = 6;
    static constexpr double kFullDiskAdvanceDelay = 0.7;
    static constexpr char kResumePageKey[] = "brevaneOnboardingResumePage";

    struct Inputs
    {
        // Settings, defaults, scheduler, notifications and the login switch.
        PreferencesModel *prefs = nullptr;
        PermissionsModel *perms = nullptr;
        VIPStore *vips = nullptr;
        // May be null: the VIP page's picker then reads no address book.
        ContactsStore *contacts = nullptr;
        // The one queue on which the VIP page's suggestions and its picker read `contacts`
        // (the store answers one thread at a time); the VIP page needs it.
        SerialQueue *contactsQueue = nullptr;
        // The Messages database the test page reads.
        QString messagesDatabase;
        // Follows the texts the person sends from their phone (the text, and its date in ms by the
        // phone's clock) until the returned token goes; none without a phone link. The test page
        // watches it.
        std::function<std::shared_ptr<void>(std::function<void(const QString &, qint64)>)> followSentTexts;
        // The people of the phone's conversations over the last days given, ranked; the VIP
        // page's suggestions take them in. None without a phone link.
        std::function<QList<VIPSuggestion>(int days)> phonePeople;
        std::function<void()> onDone;
    };

    explicit OnboardingModel(Inputs inputs, QObject *parent = nullptr);
    ~OnboardingModel() override;
    Q_DISABLE_COPY_MOVE(OnboardingModel)

    [[nodiscard]] static std::optional<Page> pageFromRawValue(qint64 raw);
    // Reads and removes the stored resume page; none when absent or out of range.
    [[nodiscard]] static std::optional<Page> takeResumePage(UserDefaults &defaults);

    [[nodiscard]] PermissionsModel *perms() const { return m_inputs.perms; }
    [[nodiscard]] SettingsModel *settings() const;
    [[nodiscard]] GeneralPaneModel *general() const;
    [[nodiscard]] int page() const { return static_cast<int>(m_page); }
    [[nodiscard]] Page currentPage() const { return m_page; }
    [[nodiscard]] QString pageName() const;
    [[nodiscard]] bool pageSprung() const { return m_sprung; }
    [[nodiscard]] static int pageCount() { return kPageCount; }
    [[nodiscard]] QString stepText() const;
    [[nodiscard]] bool backEnabled() const { return m_page != Page::welcome; }
    [[nodiscard]] QString forwardLabel() const;
    [[nodiscard]] bool forwardIsDefault() const { return m_page != Page::focus; }
    [[nodiscard]] TestTextPageModel *testPage() const { return m_testPage.get(); }
    [[nodiscard]] VIPPickerPageModel *vipPage() const { return m_vipPage.get(); }
    [[nodiscard]] QString vipCountLine() const;
    [[nodiscard]] bool hasVips() const;
    [[nodiscard]] QString modeLine() const;
    [[nodiscard]] bool modeFromFocus() const;
    [[nodiscard]] static QString focusSetupSteps();
    [[nodiscard]] static QVariantList modeChoices();
    [[nodiscard]] QString websiteUrl() const;
    [[nodiscard]] bool crashReportsAvailable() const;
    // Puts the bus call that applies a Focus filter on the clipboard.
    Q_INVOKABLE void copyFocusCommand();
    // Puts the bus call that clears it on the clipboard.
    Q_INVOKABLE void copyEndFocusCommand();

    // The guide came on screen: polling starts, then a stored resume page is honoured.
    Q_INVOKABLE void appear();
    // The guide left the screen (or its window closes).
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void back();
    Q_INVOKABLE void forward();
    // The summary's links.
    Q_INVOKABLE void goTo(int page);
    // The test page's success: on to the Focus page, whatever shows now.
    void advanceToFocus();
    // "Relaunch Brevane": the resume page is stored before anything else.
    Q_INVOKABLE void relaunch();
    // Opens websiteUrl in the browser, as every other link of the application is opened.
    Q_INVOKABLE void openWebsite();

Q_SIGNALS:
    void pageChanged();
    void forwardChanged();
    void testPageChanged();
    void vipPageChanged();
    void summaryChanged();

private:
    void setPage(Page page, bool sprung);
    void fullDiskAccessChanged();

    Inputs m_inputs;
    Page m_page = Page::welcome;
    bool m_sprung = false;
    bool m_lastAccess = false;
    std::unique_ptr<ScheduledWork> m_fullDiskAdvance;
    std::unique_ptr<ScheduledWork> m_testAdvance;
    std::unique_ptr<TestTextPageModel> m_testPage;
    // The test page's follow of the phone's sent texts; goes before the page.
    std::shared_ptr<void> m_sentTexts;
    std::unique_ptr<VIPPickerPageModel> m_vipPage;
};

} // namespace brevane
