// How long a card takes from a client's call to the screen: makes the call (a POST to the local API,
// or a desktop notification through Notify on the session bus) and times it from the moment the
// request is written to
//  - the first damage the X server reports on any top-level window (the program has handed its frame
//    to the server),
//  - the damage to the screen itself that brought the change (the compositor has drawn), and
//  - the first changed pixel in the top band of the screen, read back from the X server through
//    shared memory (what a person sees, after the compositor).
// The probe sleeps on the X connection and reads the band when the server reports damage, and at
// least every few milliseconds besides: it shares its cores with the program it times, and a probe
// that read the screen without pause would take a core, and most of the X server's time, from the
// program and the compositor it measures.
// Run it through bench/card_latency_bench.sh, which starts the program in a private X display and
// session.
//
//   card_latency api <cards> <band height>                      (the API token on standard input)
//   card_latency notify <cards> <band height> <app> <desktop entry> <summary> [serve]
//
// `serve` owns org.freedesktop.Notifications for the calls (a desktop's notification server that
// draws nothing), for a program that only watches the bus. Options after the arguments:
//   --dismiss X,Y   clicks there once a card has settled (a card that stays until dismissed).
// Each card is sent to a band as it was before the first card: the one before has gone by itself, or
// was dismissed.
// Prints one line per card: "card <index> call <monotonic µs> damage <ms> screen <ms> pixel <ms>"
// (damage or screen -1 when the server reported none before the pixel changed).
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dbus/dbus.h>
#include <iostream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

// The band is read at least this often while a card is awaited, damage reported or not.
constexpr std::chrono::milliseconds kLongestBetweenReads(4);

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

long long microseconds(Clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

struct Band
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    xcb_shm_seg_t segment = 0;
    int shmId = -1;
    uint8_t *pixels = nullptr;
    size_t bytes = 0;
    uint8_t damageEvent = 0;
    xcb_damage_damage_t screenDamage = 0;

    struct Damage
    {
        bool window = false; // a top-level window was drawn to
        bool screen = false; // the screen itself was (an unredirected window, or the compositor)
    };

    bool open(uint16_t bandHeight)
    {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection))
            return false;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        root = screen->root;
        width = screen->width_in_pixels;
        height = bandHeight;
        bytes = size_t(width) * height * 4;
        shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (shmId < 0)
            return false;
        pixels = static_cast<uint8_t *>(shmat(shmId, nullptr, 0));
        shmctl(shmId, IPC_RMID, nullptr); // gone once both sides detach
        segment = xcb_generate_id(connection);
        xcb_generic_error_t *error =
            xcb_request_check(connection, xcb_shm_attach_checked(connection, segment, uint32_t(shmId), 0));
        if (error) {
            free(error);
            return false;
        }
        return watchDamage();
    }

    // Damage on every top-level window, those made later too (a notification server may make a
    // window per notification). The compositor's overlay is not among them: its drawing is the
    // pixels themselves.
    bool watchDamage()
    {
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(connection, &xcb_damage_id);
        if (!damage || !damage->present)
            return false;
        damageEvent = damage->first_event;
        free(xcb_damage_query_version_reply(connection,
            xcb_damage_query_version(connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
            nullptr));
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_query_tree_reply_t *tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                track(children[i]);
            free(tree);
        }
        // Drawing to the screen's own pixels, where the compositor's drawing lands, is damage to the
        // root window; windows the compositor redirects draw elsewhere until it copies them.
        screenDamage = xcb_generate_id(connection);
        xcb_damage_create(connection, screenDamage, root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(connection);
        return true;
    }

    void track(xcb_window_t window) const
    {
        xcb_damage_create(connection, xcb_generate_id(connection), window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    }

    // Takes in what the server reported. Every damage is cleared, so the next drawing reports again.
    Damage damaged() const
    {
        Damage seen;
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                track(reinterpret_cast<xcb_create_notify_event_t *>(event)->window);
            } else if (type == damageEvent + XCB_DAMAGE_NOTIFY) {
                const auto *notify = reinterpret_cast<xcb_damage_notify_event_t *>(event);
                xcb_damage_subtract(connection, notify->damage, XCB_NONE, XCB_NONE);
                (notify->damage == screenDamage ? seen.screen : seen.window) = true;
            }
            free(event);
        }
        xcb_flush(connection);
        return seen;
    }

    // Sleeps until the server sends something or `longest` has passed.
    void wait(Clock::duration longest) const
    {
        pollfd server {xcb_get_file_descriptor(connection), POLLIN, 0};
        const auto nanoseconds =
            std::max<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(longest).count(), 0);
        const timespec timeout {time_t(nanoseconds / 1'000'000'000), long(nanoseconds % 1'000'000'000)};
        (void)ppoll(&server, 1, &timeout, nullptr);
    }

    // The band as it is now, into `out`.
    bool read(std::vector<uint8_t> &out) const
    {
        auto cookie = xcb_shm_get_image(
            connection, root, 0, 0, width, height, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0);
        xcb_generic_error_t *error = nullptr;
        xcb_shm_get_image_reply_t *reply = xcb_shm_get_image_reply(connection, cookie, &error);
        if (!reply) {
            std::cerr << "card_latency: reading the screen failed (X error "
                      << (error ? int(error->error_code) : 0) << ")\n";
            free(error);
            return false;
        }
        free(reply);
        out.assign(pixels, pixels + bytes);
        return true;
    }

    // Waits until the band has stayed the same for `quiet` (or, with `wanted`, until it is that),
    // so a card's leaving is not taken for the next one's coming. False when it never did.
    bool settle(std::vector<uint8_t> &rest, const std::vector<uint8_t> *wanted, std::chrono::seconds limit,
        std::chrono::milliseconds quiet = std::chrono::milliseconds(500)) const
    {
        std::vector<uint8_t> now;
        if (!read(rest))
            return false;
        auto sameSince = Clock::now();
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (wanted ? rest == *wanted : Clock::now() - sameSince >= quiet)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!read(now))
                return false;
            if (now != rest) {
                rest.swap(now);
                sameSince = Clock::now();
            }
        }
        return false;
    }
};

int connectToApi()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(17893);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

std::string apiRequest(const std::string &token, int index)
{
    const std::string body =
        "{\"title\":\"Card " + std::to_string(index) + "\",\"message\":\"Latency\",\"duration\":2}";
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1:17893\r\nAuthorization: Bearer " + token
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

// One way of calling: made ready before the clock starts, then sent, then finished after the card
// showed (the answer read and checked).
struct Caller
{
    virtual ~Caller() = default;
    virtual bool prepare(int index) = 0;
    virtual bool send() = 0;
    virtual bool finish(int index) = 0;
};

struct ApiCaller final : Caller
{
    std::string token;
    int fd = -1;
    std::string text;

    bool prepare(int index) override
    {
        fd = connectToApi();
        if (fd < 0) {
            std::cerr << "card_latency: nothing listens on 127.0.0.1:17893\n";
            return false;
        }
        text = apiRequest(token, index);
        return true;
    }
    bool send() override { return write(fd, text.data(), text.size()) == ssize_t(text.size()); }
    bool finish(int index) override
    {
        char answer[512];
        const ssize_t got = ::read(fd, answer, sizeof answer - 1);
        close(fd);
        if (got <= 0 || !std::strstr(std::string(answer, size_t(got)).c_str(), "\"ok\":true")) {
            std::cerr << "card_latency: card " << index << " was refused: "
                      << (got > 0 ? std::string(answer, size_t(got)) : std::string("no answer")) << "\n";
            return false;
        }
        return true;
    }
};

struct NotifyCaller final : Caller
{
    DBusConnection *connection = nullptr;
    std::string app;
    std::string desktopEntry;
    std::string summary;
    bool serve = false;
    DBusMessage *call = nullptr;
    dbus_uint32_t serial = 0;

    bool open()
    {
        DBusError error;
        dbus_error_init(&error);
        connection = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
        if (!connection) {
            std::cerr << "card_latency: no session bus (" << error.message << ")\n";
            dbus_error_free(&error);
            return false;
        }
        dbus_connection_set_exit_on_disconnect(connection, FALSE);
        if (serve
            && dbus_bus_request_name(
                   connection, "org.freedesktop.Notifications", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error)
                != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            std::cerr << "card_latency: org.freedesktop.Notifications is taken\n";
            dbus_error_free(&error);
            return false;
        }
        return true;
    }

    bool prepare(int index) override
    {
        call = dbus_message_new_method_call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
            "org.freedesktop.Notifications", "Notify");
        // The server here answers nothing: the call wants no answer.
        dbus_message_set_no_reply(call, serve);
        const std::string bodyText = "Message " + std::to_string(index) + " about the latency";
        const char *appName = app.c_str();
        const char *icon = "";
        const char *title = summary.c_str();
        const char *body = bodyText.c_str();
        const dbus_uint32_t replaces = 0;
        const dbus_int32_t timeout = 2000;
        DBusMessageIter args;
        dbus_message_iter_init_append(call, &args);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &appName);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &title);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &body);
        DBusMessageIter actions;
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &actions);
        dbus_message_iter_close_container(&args, &actions);
        DBusMessageIter hints;
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &hints);
        DBusMessageIter entry;
        dbus_message_iter_open_container(&hints, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char *key = "desktop-entry";
        const char *value = desktopEntry.c_str();
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
        DBusMessageIter variant;
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &value);
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&hints, &entry);
        dbus_message_iter_close_container(&args, &hints);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &timeout);
        return true;
    }

    bool send() override
    {
        const bool sent = dbus_connection_send(connection, call, &serial);
        dbus_connection_flush(connection);
        dbus_message_unref(call);
        call = nullptr;
        return sent;
    }

    bool finish(int index) override
    {
        // What came in meanwhile: the server's answer, or (serving) the call itself.
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        for (;;) {
            dbus_connection_read_write(connection, serve ? 0 : 50);
            bool answered = serve;
            while (DBusMessage *message = dbus_connection_pop_message(connection)) {
                if (dbus_message_get_reply_serial(message) == serial) {
                    answered = true;
                    if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_ERROR)
                        std::cerr << "card_latency: notification " << index
                                  << " was refused: " << dbus_message_get_error_name(message) << "\n";
                }
                dbus_message_unref(message);
            }
            if (answered)
                return true;
            if (Clock::now() > deadline) {
                std::cerr << "card_latency: notification " << index << " got no answer\n";
                return false;
            }
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::optional<std::string> dismissAt;
    for (auto it = args.begin(); it != args.end(); ++it) {
        if (*it == "--dismiss" && it + 1 != args.end()) {
            dismissAt = *(it + 1);
            args.erase(it, it + 2);
            break;
        }
    }
    if (args.size() < 3 || (args[0] != "api" && args[0] != "notify")
        || (args[0] == "notify" && args.size() < 6)) {
        std::cerr
            << "usage: card_latency api <cards> <band height>\n"
               "       card_latency notify <cards> <band height> <app> <desktop entry> <summary> [serve]\n"
               "       (either with --dismiss X,Y)\n";
        return 2;
    }
    const int cards = std::atoi(args[1].c_str());
    const auto bandHeight = uint16_t(std::atoi(args[2].c_str()));

    ApiCaller api;
    NotifyCaller notify;
    Caller *caller = nullptr;
    if (args[0] == "api") {
        std::getline(std::cin, api.token);
        if (api.token.empty()) {
            std::cerr << "card_latency: no token on standard input\n";
            return 2;
        }
        caller = &api;
    } else {
        notify.app = args[3];
        notify.desktopEntry = args[4];
        notify.summary = args[5];
        notify.serve = args.size() > 6 && args[6] == "serve";
        if (!notify.open())
            return 2;
        caller = &notify;
    }
    Band band;
    if (!band.open(bandHeight)) {
        std::cerr << "card_latency: cannot read the screen through MIT-SHM, or no DAMAGE extension\n";
        return 2;
    }

    // The band with no card: quiet for longer than a card that goes by itself stays. Every card comes
    // to it, as the first card after a while does: a card sent while the one before still shows would
    // time a queue badge, or a notification stacked under another, not a card coming into view.
    std::vector<uint8_t> empty;
    if (!band.settle(empty, nullptr, std::chrono::seconds(30), std::chrono::seconds(4))) {
        std::cerr << "card_latency: the band never came to rest\n";
        return 1;
    }
    std::vector<uint8_t> rest;
    std::vector<uint8_t> now;
    int shown = 0;
    for (int i = 0; i < cards; ++i) {
        if (!band.settle(rest, nullptr, std::chrono::seconds(20)))
            std::cerr << "card_latency: the band kept changing before card " << i << "\n";
        else if (rest != empty)
            std::cerr << "card_latency: the band came to rest other than empty before card " << i << "\n";
        if (!caller->prepare(i))
            return 1;
        (void)band.damaged();
        const auto start = Clock::now();
        if (!caller->send())
            return 1;
        std::optional<double> damage;
        std::optional<double> screen;
        std::optional<double> pixel;
        const auto deadline = start + std::chrono::seconds(5);
        auto lastRead = start;
        while (!pixel && Clock::now() < deadline) {
            const Band::Damage seen = band.damaged();
            const auto at = Clock::now();
            if (!damage && seen.window)
                damage = millisecondsBetween(start, at);
            // The last damage to the screen before the band changed is the drawing that changed it.
            std::optional<double> screenNow;
            if (seen.screen)
                screenNow = millisecondsBetween(start, at);
            if (!seen.window && !seen.screen && at - lastRead < kLongestBetweenReads) {
                band.wait(kLongestBetweenReads - (at - lastRead));
                continue;
            }
            if (!band.read(now))
                return 1;
            lastRead = Clock::now();
            screen = screenNow;
            if (now != rest)
                pixel = millisecondsBetween(start, lastRead);
        }
        if (!caller->finish(i))
            return 1;
        if (!pixel) {
            std::cerr << "card_latency: card " << i << " changed nothing within 5 s\n";
            continue;
        }
        ++shown;
        std::printf("card %d call %lld damage %.2f screen %.2f pixel %.2f\n", i, microseconds(start),
            damage.value_or(-1.0), screen.value_or(-1.0), *pixel);
        std::fflush(stdout);
        if (dismissAt) {
            std::vector<uint8_t> settled;
            (void)band.settle(settled, nullptr, std::chrono::seconds(5));
            // The server makes raw motion (what a pointer monitor may follow) only of relative moves,
            // as of a real mouse: each move ends with one.
            const int x = std::atoi(dismissAt->c_str());
            const int y = std::atoi(dismissAt->c_str() + dismissAt->find(',') + 1);
            const std::string click = "xdotool mousemove " + std::to_string(x - 1) + " " + std::to_string(y)
                + " mousemove_relative 1 0 sleep 0.3 click 1 sleep 0.1 mousemove "
                + std::to_string(band.width / 8) + " " + std::to_string(bandHeight * 8)
                + " mousemove_relative 1 0";
            // A click the window was not ready for yet is given again.
            bool gone = false;
            for (int attempt = 0; attempt < 3 && !gone; ++attempt)
                gone =
                    std::system(click.c_str()) == 0 && band.settle(settled, &empty, std::chrono::seconds(5));
            if (!gone) {
                std::cerr << "card_latency: card " << i << " did not go when dismissed at " << *dismissAt
                          << "\n";
                return 1;
            }
        } else if (std::vector<uint8_t> settled; !band.settle(settled, &empty, std::chrono::seconds(20))) {
            std::cerr << "card_latency: card " << i << " never went\n";
            return 1;
        }
    }
    return shown > 0 ? 0 : 1;
}
