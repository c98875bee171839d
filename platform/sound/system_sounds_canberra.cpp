#include "platform/sound/system_sounds_canberra.h"

#include "platform/logging/logging.h"

#include <QByteArray>

#include <alsa/asoundlib.h>
#include <canberra.h>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>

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

} // namespace

struct CanberraSystemSounds::Playing
{
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;

    static void finished(ca_context *, uint32_t, int, void *userdata)
    {
        auto *playing = static_cast<Playing *>(userdata);
        const std::lock_guard lock(playing->mutex);
        --playing->count;
        playing->ended.notify_all();
    }
};

namespace {

// Every play carries one id, so that one cancel ends them all.
constexpr uint32_t kPlayId = 1;
// A backend that does not end its sounds when cancelled must not hold up the
// application's end for long.
constexpr auto kPlayingEndWait = std::chrono::seconds(2);

} // namespace

CanberraSystemSounds::CanberraSystemSounds(const QByteArray &driver)
    : m_driver(driver)
    , m_playing(new Playing)
{
    // The handler is the process's: installed once, before libcanberra first opens ALSA.
    static std::once_flag installed;
    std::call_once(installed, [] { snd_lib_error_set_handler(forwardAlsaReport); });
}

CanberraSystemSounds::~CanberraSystemSounds()
{
    if (!m_context) {
        delete m_playing;
        return;
    }
    ca_context_cancel(m_context, kPlayId);
    std::unique_lock lock(m_playing->mutex);
    const bool allEnded =
        m_playing->ended.wait_for(lock, kPlayingEndWait, [this] { return m_playing->count == 0; });
    lock.unlock();
    if (!allEnded) {
        // A sound that still plays would call into a freed context and
        // unloaded code: leave both to the process's end instead.
        return;
    }
    ca_context_destroy(m_context);
    delete m_playing;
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

    // The backend is opened by the first play and stays open; a backend that
    // failed is asked again next time, since a sound server may have come up.
    ca_proplist *properties = nullptr;
    int result = ca_proplist_create(&properties);
    if (result == CA_SUCCESS)
        result = ca_proplist_sets(properties, CA_PROP_EVENT_ID, qUtf8Printable(*event));
    if (result == CA_SUCCESS)
        result = ca_proplist_sets(properties, CA_PROP_EVENT_DESCRIPTION, qUtf8Printable(name));
    if (result == CA_SUCCESS) {
        {
            const std::lock_guard lock(m_playing->mutex);
            ++m_playing->count;
        }
        result = ca_context_play_full(m_context, kPlayId, properties, &Playing::finished, m_playing);
        if (result != CA_SUCCESS) {
            // A play that failed to start never calls back.
            const std::lock_guard lock(m_playing->mutex);
            --m_playing->count;
        }
    }
    if (properties)
        ca_proplist_destroy(properties);
    if (result != CA_SUCCESS) {
        reportUnavailable(result);
        return false;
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
    return std::make_unique<CanberraSystemSounds>();
}

} // namespace brevane
