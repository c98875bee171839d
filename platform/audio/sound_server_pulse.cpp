#include "platform/audio/sound_server.h"
#include "platform/dispatch/main_queue.h"
#include "platform/logging/logging.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <pulse/pulseaudio.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace brevane {
namespace {

// How long to wait before reaching for a server that is not (or no longer)
// there. Only runs while there is no server and its socket is there (a server
// still starting, or one that ended without removing it), or while the server
// is not one whose socket can be watched.
constexpr int kReconnectSeconds = 2;
// A machine without a sound server is asked less and less often, so that it
// does not wake every two seconds for ever; a server that comes back is still
// found within half a minute.
constexpr int kReconnectMaxSeconds = 30;

// The socket file of the server named `server` (as pa_context_connect takes it; empty: the
// environment's or the user's own), or none when it is not one local socket.
std::optional<QByteArray> socketOf(QByteArray server)
{
    if (server.isEmpty())
        server = qgetenv("PULSE_SERVER");
    if (server.isEmpty()) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return std::nullopt;
        return runtime + "/pulse/native";
    }
    if (server.startsWith("unix:"))
        server = server.mid(5);
    if (!server.startsWith('/') || server.contains(' '))
        return std::nullopt;
    return server;
}
// Frames per delivery of captured samples: one analysed frame's worth, which
// keeps wake-ups near the rate the equalizer can use.
constexpr uint32_t kFramesPerFragment = 1024;

// Locks the threaded main loop for one scope.
class LoopLock
{
public:
    explicit LoopLock(pa_threaded_mainloop *loop)
        : m_loop(loop)
    {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock &) = delete;
    LoopLock &operator=(const LoopLock &) = delete;

private:
    pa_threaded_mainloop *m_loop;
};

// A sink only carrying compressed formats through to a receiver takes no volume.
bool isPassthrough(const pa_sink_info &info)
{
    if (info.n_formats == 0 || info.formats == nullptr)
        return false;
    for (uint8_t i = 0; i < info.n_formats; ++i) {
        if (pa_format_info_is_pcm(info.formats[i]))
            return false;
    }
    return true;
}

// Every member below the handlers is touched only with the loop locked (on
// the loop's thread inside callbacks, or on the main thread under LoopLock).
// Handlers other than the samples handler run on the main thread only.
class PulseSoundServer final : public SoundServer
{
public:
    explicit PulseSoundServer(QByteArray server)
        : m_server(std::move(server))
        , m_loop(pa_threaded_mainloop_new())
    {
        pa_threaded_mainloop_set_name(m_loop, "com.brevane.audiolevels");
        LoopLock lock(m_loop);
        connectContext();
        if (pa_threaded_mainloop_start(m_loop) < 0)
            qCWarning(lcMedia, "Brevane audio levels: the sound server's thread would not start");
    }

    ~PulseSoundServer() override
    {
        m_alive->store(false);
        {
            LoopLock lock(m_loop);
            destroyStream();
            cancelReconnect();
            stopWatchingForServer();
            dropContext();
        }
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }

    void setVolumeHandler(std::function<void(const OutputVolume &)> handler) override
    {
        m_volumeHandler = std::move(handler);
        LoopLock lock(m_loop);
        if (m_haveReading)
            publishVolume();
    }

    void setVolume(double level) override
    {
        if (!std::isfinite(level))
            return;
        LoopLock lock(m_loop);
        if (!m_context || !m_volume.hasControl || m_sinkIndex == PA_INVALID_INDEX)
            return;
        const auto target =
            static_cast<pa_volume_t>(std::lround(std::clamp(level, 0.0, 1.0) * PA_VOLUME_NORM));
        // Scaling keeps the ratio between channels; a silent sink gets the
        // level on every channel.
        pa_cvolume_scale(&m_channelVolumes, target);
        if (pa_operation *op = pa_context_set_sink_volume_by_index(
                m_context, m_sinkIndex, &m_channelVolumes, nullptr, nullptr))
            pa_operation_unref(op);
    }

    void setDefaultOutputChangedHandler(std::function<void()> handler) override
    {
        m_defaultChangedHandler = std::move(handler);
    }

    void setCaptureHandlers(SamplesHandler samples, std::function<void(bool)> running) override
    {
        m_runningHandler = std::move(running);
        LoopLock lock(m_loop);
        m_samplesHandler = std::move(samples);
    }

    void startCapture() override
    {
        LoopLock lock(m_loop);
        m_captureWanted = true;
        if (m_stream) {
            const pa_stream_state_t state = pa_stream_get_state(m_stream);
            if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED)
                return;
            destroyStream();
        }
        createStream();
    }

    void stopCapture() override
    {
        LoopLock lock(m_loop);
        m_captureWanted = false;
        destroyStream();
    }

private:
    // Queues `work` to the main thread unless this server is gone by then.
    void toMain(std::function<void()> work)
    {
        MainQueue::async([alive = m_alive, work = std::move(work)] {
            if (alive->load())
                work();
        });
    }

    void connectContext()
    {
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "Brevane");
        pa_context_set_state_callback(m_context, &PulseSoundServer::onContextState, this);
        // No autospawn: a server of our own making would not be the
        // desktop's; we wait for the real one to come back instead.
        if (pa_context_connect(m_context, m_server.isEmpty() ? nullptr : m_server.constData(),
                PA_CONTEXT_NOAUTOSPAWN, nullptr)
            < 0)
            lostServer();
    }

    void dropContext()
    {
        if (!m_context)
            return;
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }

    void cancelReconnect()
    {
        if (m_reconnect) {
            pa_threaded_mainloop_get_api(m_loop)->time_free(m_reconnect);
            m_reconnect = nullptr;
        }
    }

    static void onContextState(pa_context *context, void *userdata)
    {
        auto *self = static_cast<PulseSoundServer *>(userdata);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            self->m_reconnectSeconds = kReconnectSeconds;
            self->stopWatchingForServer();
            pa_context_set_subscribe_callback(context, &PulseSoundServer::onEvent, self);
            if (pa_operation *op = pa_context_subscribe(context,
                    static_cast<pa_subscription_mask_t>(
                        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER),
                    nullptr, nullptr))
                pa_operation_unref(op);
            qCInfo(lcMedia, "Brevane volume: connected to the sound server");
            self->queryServer();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            self->lostServer();
            break;
        default:
            break;
        }
    }

    // No server (any more): nothing to follow or capture until it is back.
    void lostServer()
    {
        const bool hadStream = m_stream != nullptr && m_streamStarted;
        destroyStream();
        dropContext();
        m_sinkIndex = PA_INVALID_INDEX;
        m_monitor.clear();
        const bool hadDefault = !m_defaultSink.isEmpty();
        m_defaultSink.clear();
        if (!m_haveReading || m_volume.hasControl) {
            m_volume = OutputVolume {};
            m_haveReading = true;
            publishVolume();
        }
        if (hadDefault)
            toMain([this] {
                if (m_defaultChangedHandler)
                    m_defaultChangedHandler();
            });
        if (hadStream)
            publishRunning(false);
        if (m_reconnect)
            return;
        // A resting machine without a server does not wake to look for one: the folder where its
        // socket appears is watched instead, and the timer below runs only while the socket is
        // there (a server starting up, or a stale socket) or cannot be watched.
        if (const std::optional<QByteArray> socket = socketOf(m_server);
            socket && watchForServer(*socket) && !QFileInfo::exists(QFile::decodeName(*socket)))
            return;
        timeval when {};
        pa_gettimeofday(&when);
        pa_timeval_add(&when, pa_usec_t(m_reconnectSeconds) * PA_USEC_PER_SEC);
        m_reconnectSeconds = std::min(m_reconnectSeconds * 2, kReconnectMaxSeconds);
        m_reconnect = pa_threaded_mainloop_get_api(m_loop)->time_new(
            pa_threaded_mainloop_get_api(m_loop), &when, &PulseSoundServer::onReconnect, this);
    }

    // Watches the socket's folder, or while there is none the folder above, where it will be made.
    bool watchForServer(const QByteArray &socket)
    {
        if (m_serverWatch < 0) {
            m_serverWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (m_serverWatch < 0)
                return false;
            pa_mainloop_api *api = pa_threaded_mainloop_get_api(m_loop);
            m_serverWatchEvent =
                api->io_new(api, m_serverWatch, PA_IO_EVENT_INPUT, &PulseSoundServer::onServerWatch, this);
        }
        const QByteArray folder = socket.left(socket.lastIndexOf('/'));
        const QByteArray parent = folder.left(folder.lastIndexOf('/'));
        constexpr uint32_t kAppears = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;
        if (::inotify_add_watch(m_serverWatch, folder.constData(), kAppears) < 0
            && (parent.isEmpty() || ::inotify_add_watch(m_serverWatch, parent.constData(), kAppears) < 0)) {
            stopWatchingForServer();
            return false;
        }
        return true;
    }

    void stopWatchingForServer()
    {
        if (m_serverWatchEvent) {
            pa_threaded_mainloop_get_api(m_loop)->io_free(m_serverWatchEvent);
            m_serverWatchEvent = nullptr;
        }
        if (m_serverWatch >= 0) {
            ::close(m_serverWatch);
            m_serverWatch = -1;
        }
    }

    // Something appeared where the server's socket is made: a look now, and soon again while the
    // socket is there but the server does not answer yet.
    static void onServerWatch(pa_mainloop_api *, pa_io_event *, int fd, pa_io_event_flags_t, void *userdata)
    {
        auto *self = static_cast<PulseSoundServer *>(userdata);
        alignas(inotify_event) char buffer[4096];
        while (::read(fd, buffer, sizeof buffer) > 0) { }
        if (self->m_context)
            return;
        self->cancelReconnect();
        self->m_reconnectSeconds = kReconnectSeconds;
        self->connectContext();
    }

    static void onReconnect(pa_mainloop_api *api, pa_time_event *event, const timeval *, void *userdata)
    {
        auto *self = static_cast<PulseSoundServer *>(userdata);
        api->time_free(event);
        self->m_reconnect = nullptr;
        self->connectContext();
    }

    static void onEvent(pa_context *, pa_subscription_event_type_t type, uint32_t index, void *userdata)
    {
        auto *self = static_cast<PulseSoundServer *>(userdata);
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER || index == self->m_sinkIndex
            || self->m_sinkIndex == PA_INVALID_INDEX)
            self->queryServer();
    }

    void queryServer()
    {
        if (pa_operation *op = pa_context_get_server_info(m_context, &PulseSoundServer::onServerInfo, this))
            pa_operation_unref(op);
    }

    static void onServerInfo(pa_context *context, const pa_server_info *info, void *userdata)
    {
        auto *self = static_cast<PulseSoundServer *>(userdata);
        const QByteArray name =
            info && info->default_sink_name ? QByteArray(info->default_sink_name) : QByteArray();
        if (name != self->m_defaultSink) {
            // The first output found after connecting is no change: a capture
            // waiting for it starts as soon as its details are in.
            const bool changed = !self->m_defaultSink.isEmpty();
            self->m_defaultSink = name;
            // Told of the change before the new output's details are in, a capture asked for
            // meanwhile waits for them instead of being bound to the old output's monitor.
            self->m_monitor.clear();
            qCInfo(lcMedia, "Brevane volume: following output \"%s\"", name.constData());
            if (changed)
                self->toMain([self] {
                    if (self->m_defaultChangedHandler)
                        self->m_defaultChangedHandler();
                });
        }
        if (name.isEmpty()) {
            self->noSink();
            return;
        }
        if (pa_operation *op = pa_context_get_sink_info_by_name(
                context, name.constData(), &PulseSoundServer::onSinkInfo, self))
            pa_operation_unref(op);
    }

    void noSink()
    {
        m_sinkIndex = PA_INVALID_INDEX;
        m_monitor.clear();
        m_volume = OutputVolume {};
        m_haveReading = true;
        publishVolume();
    }

    static void onSinkInfo(pa_context *, const pa_sink_info *info, int eol, void *userdata)
    {
        auto *self = static_cast<PulseSoundServer *>(userdata);
        if (eol < 0) {
            // The default sink went away between the two questions; the
            // server's next event names the new one.
            self->noSink();
            return;
        }
        if (eol > 0 || info == nullptr || self->m_defaultSink != info->name)
            return;
        self->m_sinkIndex = info->index;
        self->m_channelVolumes = info->volume;
        self->m_monitor = info->monitor_source_name ? QByteArray(info->monitor_source_name) : QByteArray();
        self->m_spec = info->sample_spec;
        self->m_volume.hasControl = !isPassthrough(*info);
        self->m_volume.level =
            std::clamp(static_cast<double>(pa_cvolume_max(&info->volume)) / PA_VOLUME_NORM, 0.0, 1.0);
        self->m_haveReading = true;
        self->publishVolume();
        if (self->m_captureWanted) {
            // A capture that ended with its output is made afresh on this one.
            if (self->m_stream && !self->m_streamStarted
                && pa_stream_get_state(self->m_stream) != PA_STREAM_CREATING)
                self->destroyStream();
            self->createStream();
        }
    }

    void publishVolume()
    {
        toMain([this, volume = m_volume] {
            if (m_volumeHandler)
                m_volumeHandler(volume);
        });
    }

    void publishRunning(bool running)
    {
        toMain([this, running] {
            if (m_runningHandler)
                m_runningHandler(running);
        });
    }

    void createStream()
    {
        if (!m_captureWanted || m_stream || !m_context || pa_context_get_state(m_context) != PA_CONTEXT_READY
            || m_monitor.isEmpty())
            return;
        pa_sample_spec spec {};
        spec.format = PA_SAMPLE_FLOAT32NE;
        spec.rate = m_spec.rate;
        spec.channels = m_spec.channels;
        m_stream = pa_stream_new(m_context, "Brevane equalizer", &spec, nullptr);
        if (!m_stream) {
            qCWarning(
                lcMedia, "Brevane audio levels: capture stream creation failed, using decorative equalizer");
            return;
        }
        m_streamStarted = false;
        m_streamRate = static_cast<int>(spec.rate);
        m_streamChannels = spec.channels;
        pa_stream_set_state_callback(m_stream, &PulseSoundServer::onStreamState, this);
        pa_stream_set_read_callback(m_stream, &PulseSoundServer::onStreamRead, this);
        pa_buffer_attr attributes {};
        attributes.maxlength = static_cast<uint32_t>(-1);
        attributes.fragsize = static_cast<uint32_t>(kFramesPerFragment * pa_frame_size(&spec));
        // Bound to this monitor: after a change of output the capture is
        // rebuilt on the new one rather than moved by the server.
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_record(m_stream, m_monitor.constData(), &attributes, flags) < 0) {
            qCWarning(lcMedia, "Brevane audio levels: capture of %s failed, using decorative equalizer",
                m_monitor.constData());
            destroyStream();
        }
    }

    void destroyStream()
    {
        if (!m_stream)
            return;
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        m_streamStarted = false;
    }

    static void onStreamState(pa_stream *stream, void *userdata)
    {
        auto *self = static_cast<PulseSoundServer *>(userdata);
        switch (pa_stream_get_state(stream)) {
        case PA_STREAM_READY:
            self->m_streamStarted = true;
            qCInfo(lcMedia, "Brevane audio levels: live system-audio FFT active");
            self->publishRunning(true);
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED: {
            const bool wasStarted = self->m_streamStarted;
            qCWarning(lcMedia, "Brevane audio levels: capture ended, using decorative equalizer");
            // Left in place until the next startCapture(), which makes it afresh.
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            self->m_streamStarted = false;
            if (wasStarted)
                self->publishRunning(false);
            break;
        }
        default:
            break;
        }
    }

    static void onStreamRead(pa_stream *stream, size_t, void *userdata)
    {
        auto *self = static_cast<PulseSoundServer *>(userdata);
        while (pa_stream_readable_size(stream) > 0) {
            const void *data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                return;
            // A null pointer with a size is a hole in the stream: skipped.
            if (data && self->m_samplesHandler)
                self->m_samplesHandler(std::span(static_cast<const float *>(data), bytes / sizeof(float)),
                    self->m_streamChannels, self->m_streamRate);
            pa_stream_drop(stream);
        }
    }

    const QByteArray m_server;
    const std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    std::function<void(const OutputVolume &)> m_volumeHandler;
    std::function<void()> m_defaultChangedHandler;
    std::function<void(bool)> m_runningHandler;

    pa_threaded_mainloop *m_loop = nullptr;
    SamplesHandler m_samplesHandler;
    pa_context *m_context = nullptr;
    pa_time_event *m_reconnect = nullptr;
    int m_reconnectSeconds = kReconnectSeconds;
    int m_serverWatch = -1; // inotify, while there is no server
    pa_io_event *m_serverWatchEvent = nullptr;
    QByteArray m_defaultSink;
    uint32_t m_sinkIndex = PA_INVALID_INDEX;
    pa_cvolume m_channelVolumes {};
    QByteArray m_monitor;
    pa_sample_spec m_spec {};
    OutputVolume m_volume;
    bool m_haveReading = false;
    bool m_captureWanted = false;
    pa_stream *m_stream = nullptr;
    bool m_streamStarted = false;
    int m_streamRate = 0;
    int m_streamChannels = 0;
};

} // namespace

std::unique_ptr<SoundServer> makePulseSoundServer(const QByteArray &server)
{
    return std::make_unique<PulseSoundServer>(server);
}

} // namespace brevane
