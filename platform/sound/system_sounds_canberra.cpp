#include "platform/sound/system_sounds_canberra.h"

#include "platform/logging/logging.h"
#include "platform/sound/sound_player.h"

#include <QByteArray>

#include <alsa/asoundlib.h>
#include <canberra.h>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <iterator>
#include <link.h>
#include <mutex>
#include <vector>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

struct NamedSound
{
    QStringView name;
    QStringView event;
};

// Each name is matched to the freedesktop event whose meaning is nearest: the
// theme has no sounds of these names, and every event here ships with
// sound-theme-freedesktop, so a desktop with any sound theme resolves them
// (libcanberra falls back to the freedesktop theme for events a theme lacks).
constexpr NamedSound kSounds[] = {
    {u"Glass", u"message-new-instant"}, // a VIP wrote
    {u"Sosumi", u"dialog-warning"}, // urgent
    {u"Tink", u"message"}, // a sign-in code arrived
    {u"Ping", u"bell"}, // a meeting is starting
    {u"Hero", u"complete"}, // an agent finished
    {u"Submarine", u"window-attention"}, // an agent waits for the person
    {u"Bottle", u"alarm-clock-elapsed"}, // a timer ran out
};

// ALSA's own reports (eight lines on stderr for every sound on a machine without a sound card)
// go to the debug log instead, off unless asked for ("brevane.platform.debug=true"): the one line
// that says sounds are unavailable is the user's news, and a terminal full of ALSA internals is
// not. Called on libcanberra's threads as well as ours; Qt's logging is safe from any thread.
void forwardAlsaReport(const char *file, int line, const char *function, int error, const char *format, ...)
{
    if (!lcPlatform().isDebugEnabled())
        return;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    qCDebug(lcPlatform).noquote() << u"Brevane sound: ALSA %1:%2 (%3) %4%5"_s.arg(QString::fromUtf8(file))
                                         .arg(line)
                                         .arg(QString::fromUtf8(function), QString::fromUtf8(text),
                                             error != 0 ? u": "_s + QString::fromUtf8(snd_strerror(error))
                                                        : QString());
}

// Keeps every libcanberra backend module now loaded in memory until the process ends. A sound plays
// on a detached thread of the backend's own, which takes itself off the context's list and only
// then returns through the backend's code; ca_context_destroy() waits for the list to empty and
// then unloads the module, so without this a thread still on its way out runs into unmapped code.
void pinBackendModules()
{
    std::vector<QByteArray> modules;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *found) {
            // "<libdir>/libcanberra-<version>/libcanberra-<backend>.so"
            const QByteArray path(info->dlpi_name);
            const QList<QByteArray> parts = path.split('/');
            if (parts.size() >= 2 && parts.at(parts.size() - 2).startsWith("libcanberra-")
                && parts.last().startsWith("libcanberra-"))
                static_cast<std::vector<QByteArray> *>(found)->push_back(path);
            return 0;
        },
        &modules);
    for (const QByteArray &module : modules) {
        // Only raises the flag of a module that is loaded already; the handle is never closed.
        (void)dlopen(module.constData(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

} // namespace

CanberraSystemSounds::CanberraSystemSounds(const QByteArray &driver)
    : m_driver(driver)
{
    // The handler is the process's: installed once, before libcanberra first opens ALSA.
    static std::once_flag installed;
    std::call_once(installed, [] { snd_lib_error_set_handler(forwardAlsaReport); });
}

CanberraSystemSounds::~CanberraSystemSounds()
{
    // Ends the sounds still playing and waits until their threads are done with the context.
    if (m_context)
        ca_context_destroy(m_context);
}

int CanberraSystemSounds::soundIndex(const QString &name)
{
    for (int i = 0; i < int(std::size(kSounds)); ++i) {
        if (kSounds[i].name == name)
            return i;
    }
    return -1;
}

std::optional<QString> CanberraSystemSounds::eventId(const QString &name)
{
    for (const NamedSound &sound : kSounds) {
        if (sound.name == name)
            return sound.event.toString();
    }
    return std::nullopt;
}

bool CanberraSystemSounds::play(const QString &name)
{
    const std::optional<QString> event = eventId(name);
    if (!event)
        return false;

    if (!m_context) {
        ca_context *context = nullptr;
        int result = ca_context_create(&context);
        if (result == CA_SUCCESS && !m_driver.isEmpty())
            result = ca_context_set_driver(context, m_driver.constData());
        if (result == CA_SUCCESS)
            result = ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Brevane", nullptr);
        if (result != CA_SUCCESS) {
            if (context)
                ca_context_destroy(context);
            reportUnavailable(result);
            return false;
        }
        m_context = context;
    }

    // Each sound plays under an id of its own, so that a sound asked for again while it still plays
    // is not started a second time: a burst of cards is one sound, not a hundred on top of each
    // other (each costing a decode and, on ALSA, a thread).
    const auto id = uint32_t(soundIndex(name) + 1);
    int playing = 0;
    if (m_backendPinned && ca_context_playing(m_context, id, &playing) == CA_SUCCESS && playing)
        return true;

    // The backend is opened by the first play and stays open; a backend that
    // failed is asked again next time, since a sound server may have come up.
    ca_proplist *properties = nullptr;
    int result = ca_proplist_create(&properties);
    if (result == CA_SUCCESS)
        result = ca_proplist_sets(properties, CA_PROP_EVENT_ID, qUtf8Printable(*event));
    if (result == CA_SUCCESS)
        result = ca_proplist_sets(properties, CA_PROP_EVENT_DESCRIPTION, qUtf8Printable(name));
    if (result == CA_SUCCESS)
        result = ca_context_play_full(m_context, id, properties, nullptr, nullptr);
    if (properties)
        ca_proplist_destroy(properties);
    if (result != CA_SUCCESS) {
        reportUnavailable(result);
        return false;
    }
    ++m_started;
    // The backend is loaded once a sound plays on one of its threads.
    if (!m_backendPinned) {
        pinBackendModules();
        m_backendPinned = true;
    }
    return true;
}

void CanberraSystemSounds::reportUnavailable(int error)
{
    if (m_reportedUnavailable)
        return;
    m_reportedUnavailable = true;
    qCWarning(lcPlatform).noquote() << u"Brevane: card sounds unavailable (%1)"_s.arg(
        QString::fromUtf8(ca_strerror(error)));
}

std::unique_ptr<SystemSounds> makeSystemSounds()
{
    return std::make_unique<SoundPlayer>(
        [](const QString &name) { return CanberraSystemSounds::eventId(name).has_value(); },
        [] { return std::make_unique<CanberraSystemSounds>(); });
}

} // namespace brevane
