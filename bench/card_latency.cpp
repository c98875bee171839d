// How long a card takes from a client's call to the screen: posts cards through the local API and
// times each from the moment its request is written to the first changed pixel in the top band of
// the screen, read back from the X server through shared memory at well over 1 kHz. Run it through
// bench/card_latency_bench.sh, which starts the application in a private X display and session.
//
//   card_latency <cards> <band height>   (the API token on standard input)
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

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
        return true;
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

std::string request(const std::string &token, int index)
{
    const std::string body =
        "{\"title\":\"Card " + std::to_string(index) + "\",\"message\":\"Latency\",\"duration\":2}";
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1:17893\r\nAuthorization: Bearer " + token
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

int main(int argc, char **argv)
{
    const int cards = argc > 1 ? std::atoi(argv[1]) : 60;
    const auto bandHeight = uint16_t(argc > 2 ? std::atoi(argv[2]) : 64);
    std::string token;
    std::getline(std::cin, token);
    if (token.empty()) {
        std::cerr << "card_latency: no token on standard input\n";
        return 2;
    }
    Band band;
    if (!band.open(bandHeight)) {
        std::cerr << "card_latency: cannot read the screen through MIT-SHM\n";
        return 2;
    }

    std::vector<double> latencies;
    std::vector<uint8_t> rest;
    std::vector<uint8_t> now;
    long reads = 0;
    double readSeconds = 0;
    for (int i = 0; i < cards; ++i) {
        // The band at rest: wait until the last card has gone and the band has stayed the same for
        // half a second, so its leaving is not taken for the next card's coming.
        if (!band.read(rest))
            return 1;
        auto sameSince = Clock::now();
        const auto restDeadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() - sameSince < std::chrono::milliseconds(500) && Clock::now() < restDeadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            band.read(now);
            if (now != rest) {
                rest.swap(now);
                sameSince = Clock::now();
            }
        }
        const int fd = connectToApi();
        if (fd < 0) {
            std::cerr << "card_latency: nothing listens on 127.0.0.1:17893\n";
            return 1;
        }
        const std::string text = request(token, i);
        const auto start = Clock::now();
        if (write(fd, text.data(), text.size()) != ssize_t(text.size())) {
            close(fd);
            return 1;
        }
        bool changed = false;
        const auto deadline = start + std::chrono::seconds(5);
        while (Clock::now() < deadline) {
            const auto before = Clock::now();
            if (!band.read(now))
                return 1;
            ++reads;
            readSeconds += millisecondsBetween(before, Clock::now()) / 1000;
            if (now != rest) {
                latencies.push_back(millisecondsBetween(start, Clock::now()));
                changed = true;
                break;
            }
        }
        char answer[512];
        const ssize_t got = ::read(fd, answer, sizeof answer - 1);
        close(fd);
        if (got <= 0 || !std::strstr(std::string(answer, size_t(got)).c_str(), "\"ok\":true")) {
            std::cerr << "card_latency: card " << i << " was refused: "
                      << (got > 0 ? std::string(answer, size_t(got)) : std::string("no answer")) << "\n";
            return 1;
        }
        if (!changed)
            std::cerr << "card_latency: card " << i << " changed nothing within 5 s\n";
    }
    if (latencies.empty())
        return 1;
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) { return latencies[size_t(q * double(latencies.size() - 1))]; };
    std::printf("cards shown           %zu of %d\n", latencies.size(), cards);
    std::printf("call to first pixel   median %.1f ms, p10 %.1f, p90 %.1f, min %.1f, max %.1f\n", at(0.5),
        at(0.1), at(0.9), latencies.front(), latencies.back());
    std::printf("screen reads          %.0f per second while waiting\n", double(reads) / readSeconds);
    return 0;
}
