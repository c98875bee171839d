/*
 * Drives a six-page guide in which setPage() is the one place that changes the current page and
 * builds or retires the page models. Buttons, links, the stored resume page and two delayed
 * advances all end there. appear() and disappear() bracket the polling of permissions, whose
 * changes refresh the forward label and can move the guide on from the disk access page. Values
 * shown on the summary are worked out from the settings and the VIP store on each read, and
 * summaryChanged tells the view to read them again.
 */
#include "app/prefs/onboarding/onboarding_model.h"

#include "app/base/permissions_model.h"
#include "app/cards/settings_model.h"
#include "app/messages/vip_store.h"
#include "app/prefs/general_pane_model.h"
#include "app/prefs/onboarding/test_text_page_model.h"
#include "app/prefs/onboarding/vip_picker_page_model.h"
#include "app/prefs/preferences_model.h"
#include "app/prefs/triage_pane_model.h"
#include "core/cards/triage_mode.h"
#include "core/cards/triage_source.h"
#include "core/prefs/triage_texts.h"
#include "platform/defaults/user_defaults.h"
#include "platform/desktop/url_opener.h"
#include "platform/dispatch/scheduler.h"

namespace brevane {

using namespace Qt::StringLiterals;

OnboardingModel::OnboardingModel(Inputs inputs, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
{
    // These two inputs are required; vips, contactsQueue, followSentTexts and onDone may be absent
    // and are tested before use.
    Q_ASSERT(m_inputs.prefs && m_inputs.perms);
    // Starting from the present value lets fullDiskAccessChanged() tell a real change from a
    // signal that brings the same value.
    m_lastAccess = m_inputs.perms->fullDiskAccess();
    connect(m_inputs.perms, &PermissionsModel::fullDiskAccessChanged, this,
        &OnboardingModel::fullDiskAccessChanged);
    connect(m_inputs.perms, &PermissionsModel::fullDiskAccessChanged, this, &OnboardingModel::forwardChanged);
    connect(m_inputs.perms, &PermissionsModel::fullDiskAccessChanged, this, &OnboardingModel::summaryChanged);
    connect(
        m_inputs.perms, &PermissionsModel::focusFilterUsedChanged, this, &OnboardingModel::forwardChanged);
    if (m_inputs.vips)
        connect(m_inputs.vips, &VIPStore::contactsChanged, this, &OnboardingModel::summaryChanged);
    if (SettingsModel *s = settings()) {
        connect(s, &SettingsModel::modeChanged, this, &OnboardingModel::summaryChanged);
        connect(s, &SettingsModel::modeSourceChanged, this, &OnboardingModel::summaryChanged);
    }
}

OnboardingModel::~OnboardingModel() = default;

std::optional<OnboardingModel::Page> OnboardingModel::pageFromRawValue(qint64 raw)
{
    // The range is checked before the cast, because other code uses the page number as an array
    // index: 5 gives allSet, while -1 and 6 give none.
    if (raw < 0 || raw >= kPageCount)
        return std::nullopt;
    return static_cast<Page>(raw);
}

std::optional<OnboardingModel::Page> OnboardingModel::takeResumePage(UserDefaults &defaults)
{
    const QString key = QString::fromLatin1(kResumePageKey);
    if (!defaults.contains(key))
        return std::nullopt;
    const qint64 raw = defaults.integerValue(key);
    // Removed before it is judged, so an out-of-range value is cleared too and a valid one is used
    // only once.
    defaults.removeValue(key);
    return pageFromRawValue(raw);
}

SettingsModel *OnboardingModel::settings() const
{
    return m_inputs.prefs->settings();
}

GeneralPaneModel *OnboardingModel::general() const
{
    return m_inputs.prefs->general();
}

QString OnboardingModel::pageName() const
{
    // The order must follow the numbers of Page, since page() is the index.
    static const char *const names[] = {"welcome", "fullDisk", "vips", "test", "focus", "allSet"};
    return QString::fromLatin1(names[page()]);
}

QString OnboardingModel::stepText() const
{
    return u"Step %1 of %2"_s.arg(page() + 1).arg(kPageCount);
}

QString OnboardingModel::forwardLabel() const
{
    // All pages are listed without a default, so a compiler that checks enum switches can point
    // out a newly added page.
    switch (m_page) {
    case Page::fullDisk:
        return m_inputs.perms->fullDiskAccess() ? u"Continue"_s : u"Skip for now"_s;
    case Page::focus:
        return m_inputs.perms->focusFilterUsed() ? u"Continue"_s : u"Skip for now"_s;
    case Page::allSet:
        return u"Finish \u2713"_s;
    case Page::welcome:
    case Page::vips:
    case Page::test:
        break;
    }
    return u"Next"_s;
}

QString OnboardingModel::vipCountLine() const
{
    const qsizetype count = m_inputs.vips ? m_inputs.vips->contacts().size() : 0;
    // Only a count of exactly 1 drops the plural: "0 VIPs watched", "1 VIP watched", "2 VIPs
    // watched".
    return QString::number(count) + u" VIP"_s + (count == 1 ? QString() : u"s"_s) + u" watched"_s;
}

bool OnboardingModel::hasVips() const
{
    return m_inputs.vips && !m_inputs.vips->contacts().isEmpty();
}

QString OnboardingModel::modeLine() const
{
    const SettingsModel *s = settings();
    // Without settings the line shows the text for the everything mode.
    return u"Mode: "_s + whatGetsThrough(s ? s->mode() : TriageMode::everything);
}

bool OnboardingModel::modeFromFocus() const
{
    const SettingsModel *s = settings();
    return s && s->modeSource() == TriageSource::focusFilter;
}

QString OnboardingModel::focusSetupSteps()
{
    return TriageTexts::focusSetupSteps();
}

QVariantList OnboardingModel::modeChoices()
{
    QVariantList choices;
    for (TriageMode mode : kAllTriageModes)
        choices << QVariantMap {{u"word"_s, rawValue(mode)}, {u"title"_s, whatGetsThrough(mode)}};
    return choices;
}

void OnboardingModel::openWebsite()
{
    const QString url = websiteUrl();
    if (!url.isEmpty() && m_inputs.prefs && m_inputs.prefs->inputs().urlOpener)
        (void)m_inputs.prefs->inputs().urlOpener->open(QUrl(url));
}

QString OnboardingModel::websiteUrl() const
{
    return m_inputs.prefs->inputs().websiteUrl;
}

bool OnboardingModel::crashReportsAvailable() const
{
    return m_inputs.prefs->inputs().crashReportsAvailable;
}

void OnboardingModel::copyFocusCommand()
{
    // The same command the Triage pane copies, to the same clipboard.
    if (TriagePaneModel *triage = m_inputs.prefs->triage())
        triage->copyFocusCommand();
}

void OnboardingModel::copyEndFocusCommand()
{
    if (TriagePaneModel *triage = m_inputs.prefs->triage())
        triage->copyEndFocusCommand();
}

void OnboardingModel::appear()
{
    m_inputs.perms->startPolling();
    UserDefaults *defaults = m_inputs.prefs->inputs().defaults;
    if (!defaults)
        return;
    // After relaunch() stored 1, this opens the disk access page. With nothing valid stored, the
    // guide stays where it is.
    if (const std::optional<Page> resume = takeResumePage(*defaults))
        setPage(*resume, false);
}

void OnboardingModel::disappear()
{
    m_inputs.perms->stopPolling();
    m_fullDiskAdvance.reset();
}

void OnboardingModel::back()
{
    // The first page has number 0, so going back from it would give -1, which is no Page.
    if (m_page != Page::welcome)
        setPage(static_cast<Page>(page() - 1), false);
}

void OnboardingModel::forward()
{
    // The last page has no successor, as 5 + 1 is outside Page; the page stays as it is and onDone
    // decides what follows.
    if (m_page == Page::allSet) {
        if (m_inputs.onDone)
            m_inputs.onDone();
        return;
    }
    // Every page leads to the next one, the phone's too when it is skipped: the VIPs, the test card
    // and above all the Focus page (what turns triage on at all) each work without a phone.
    setPage(static_cast<Page>(page() + 1), false);
}

void OnboardingModel::goTo(int page)
{
    if (const std::optional<Page> target = pageFromRawValue(page))
        setPage(*target, false);
}

void OnboardingModel::advanceToFocus()
{
    setPage(Page::focus, true);
}

void OnboardingModel::relaunch()
{
    // Stores 1, which takeResumePage() reads back as the disk access page. Without defaults the
    // relaunch still goes ahead, but no page is remembered.
    if (UserDefaults *defaults = m_inputs.prefs->inputs().defaults)
        defaults->setValue(QString::fromLatin1(kResumePageKey), static_cast<int>(Page::fullDisk));
    m_inputs.perms->relaunch();
}

void OnboardingModel::setPage(Page page, bool sprung)
{
    // Moving to the page already shown keeps its model and emits nothing, so a repeated link does
    // not discard what the page holds.
    if (page == m_page)
        return;
    m_page = page;
    m_sprung = sprung;
    // The VIP and test pages keep nothing across visits. A leaving page's model stops at once but
    // goes only after its view: the view goes (later) once the new page is shown, and until then
    // its bindings still read the model they were made over.
    m_sentTexts.reset();
    // Moving the models out leaves both members null, so the new page starts without one unless a
    // branch below makes it.
    std::unique_ptr<TestTextPageModel> leavingTest = std::move(m_testPage);
    std::unique_ptr<VIPPickerPageModel> leavingVips = std::move(m_vipPage);
    if (leavingTest)
        leavingTest->stop();
    // The test page needs a scheduler for its model; without one the page is still shown, but
    // testPage() is null.
    if (page == Page::test && m_inputs.prefs->inputs().scheduler) {
        m_testPage = std::make_unique<TestTextPageModel>(*m_inputs.perms, *m_inputs.prefs->inputs().scheduler,
            m_inputs.prefs->inputs().notifications, m_inputs.messagesDatabase, [this] {
                // Outlives the page: the guide moves on even when the person left the page meanwhile.
                m_testAdvance = m_inputs.prefs->inputs().scheduler->schedule(
                    TestTextPageModel::kAdvanceDelay, [this] { advanceToFocus(); });
            });
        // The callback holds a bare pointer to the page model, which is why the token is reset
        // above before the old model is taken out.
        if (m_inputs.followSentTexts)
            m_sentTexts = m_inputs.followSentTexts([page = m_testPage.get()](const QString &text,
                                                       qint64 date) { page->phoneTextSent(text, date); });
    } else if (page == Page::vips && m_inputs.vips && m_inputs.contactsQueue) {
        m_vipPage = std::make_unique<VIPPickerPageModel>(*m_inputs.perms, *m_inputs.vips, m_inputs.contacts,
            *m_inputs.contactsQueue, m_inputs.phonePeople);
    }
    // The new model is announced before pageChanged, so a view built for the new page finds it in
    // place.
    if (m_testPage)
        Q_EMIT testPageChanged();
    if (m_vipPage)
        Q_EMIT vipPageChanged();
    Q_EMIT pageChanged();
    // forwardLabel depends on the page but is notified by its own signal, so each move has to emit
    // both.
    Q_EMIT forwardChanged();
    // release() gives up ownership; otherwise the unique_ptr would delete the model on return,
    // before the event loop reaches deleteLater().
    if (leavingTest)
        leavingTest.release()->deleteLater();
    if (leavingVips)
        leavingVips.release()->deleteLater();
}

// Acts only when access goes from missing to granted while the disk access page shows; the move to
// the VIP page then follows after 0.7, leaving the granted state on screen for a moment.
void OnboardingModel::fullDiskAccessChanged()
{
    const bool access = m_inputs.perms->fullDiskAccess();
    if (access == m_lastAccess)
        return;
    // Recorded even when no move follows, so access that is lost and granted again counts as a new
    // change.
    m_lastAccess = access;
    if (!access || m_page != Page::fullDisk)
        return;
    Scheduler *scheduler = m_inputs.prefs->inputs().scheduler;
    if (!scheduler)
        return;
    m_fullDiskAdvance = scheduler->schedule(kFullDiskAdvanceDelay, [this] {
        // The page is checked again because the person may have moved during the delay: pressing
        // Continue at once already leads to page 2, and this must not pull them back from a later
        // page.
        if (m_page == Page::fullDisk)
            setPage(Page::vips, true);
    });
}

} // namespace brevane
