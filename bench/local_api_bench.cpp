// Request-to-reply latency and throughput of the local HTTP server for authenticated card posts over
// loopback. Every request opens its own connection, since the server closes each one after its reply.
// The rate limit is widened here, and only here, so that the server's own work is what is measured.
// Last, the same post's latency while 64 clients hold connections open, each dribbling a head that
// never ends and connecting again whenever the server closes it.
//
//   local_api_bench [latency requests] [throughput requests] [clients]

#include "app/api/post_server.h"
#include "app/base/keychain.h"
#include "app/cards/activity_model.h"
#include "tests/app/api/local_api_peers.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace brevane;

const QString kToken = QStringLiteral("Zk3q_9aT-xW2mP0rL5vB8nC1dE4fG7hJ6kM3sQ0uY2w");

// The token lives in memory: the benchmark never touches the user's Secret Service.
class MemorySecretStore final : public SecretStore
{
public:
    SecretReadResult read(const QString &) override { return SecretReadResult::found(kToken); }
    SecretOutcome save(const QString &, const QString &) override { return {}; }
    SecretOutcome remove(const QString &) override { return {}; }
    SecretOutcome unlock(const QString &) override { return {}; }
};

QByteArray cardRequest()
{
    const QByteArray body = R"({"title":"Build finished","message":"All 412 tests passed","duration":4})";
    return "POST / HTTP/1.1\r\nHost: 127.0.0.1:17893\r\nAuthorization: Bearer " + kToken.toUtf8()
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n\r\n" + body;
}

// One request on a new connection, read until the server closes it. True for a 200 reply.
bool post(quint16 port, const QByteArray &request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        && ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size();
    QByteArray reply;
    char buffer[1024];
    while (ok) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        reply.append(buffer, n);
    }
    ::close(fd);
    return ok && reply.startsWith("HTTP/1.1 200 OK\r\n");
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto index = size_t(fraction * double(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

int argument(int argc, char **argv, int index, int fallback)
{
    return argc > index ? std::max(1, std::atoi(argv[index])) : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int latencyRequests = argument(argc, argv, 1, 5000);
    const int throughputRequests = argument(argc, argv, 2, 20000);
    // At most the server's 16 open connections, or the surplus is dropped.
    const int clients = std::min(argument(argc, argv, 3, 8), int(PostServer::kMaxOpenConnections));

    Keychain keychain(std::make_shared<MemorySecretStore>());
    ActivityModel model(systemScheduler());
    PostServer server(model, systemScheduler(), keychain, 0);
    server.setRateLimitForTesting(std::numeric_limits<qint64>::max(), 10, [] { return 0.0; });
    server.start(0);

    int status = 0;
    std::thread bench([&] {
        while (server.listeningPort() == 0 || !server.hasToken())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const quint16 port = server.listeningPort();
        const QByteArray request = cardRequest();
        int failures = 0;
        for (int i = 0; i < 500; ++i)
            failures += post(port, request) ? 0 : 1;

        std::vector<double> latencies;
        latencies.reserve(size_t(latencyRequests));
        for (int i = 0; i < latencyRequests; ++i) {
            const auto start = Clock::now();
            failures += post(port, request) ? 0 : 1;
            latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }

        std::atomic<int> next = 0;
        std::atomic<int> throughputFailures = 0;
        const auto start = Clock::now();
        std::vector<std::thread> workers;
        for (int c = 0; c < clients; ++c) {
            workers.emplace_back([&] {
                while (next.fetch_add(1) < throughputRequests) {
                    if (!post(port, request))
                        ++throughputFailures;
                }
            });
        }
        for (std::thread &worker : workers)
            worker.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        failures += throughputFailures;

        // Held-open slots: the wait of a legitimate post while slow clients try to keep every slot.
        std::vector<double> besieged;
        {
            const peers::Tricklers tricklers(port, 64, 20);
            while (tricklers.connections() < 128)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            for (int i = 0; i < 50; ++i) {
                const auto start = Clock::now();
                failures += post(port, request) ? 0 : 1;
                besieged.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }

        std::printf("local API: authenticated card posts over loopback, one connection per request\n");
        std::printf("latency, 1 client, %d requests: p50 %.0f us, p99 %.0f us\n", latencyRequests,
            percentile(latencies, 0.50), percentile(latencies, 0.99));
        std::printf("throughput, %d clients, %d requests: %.0f requests/s\n", clients, throughputRequests,
            double(throughputRequests) / seconds);
        std::printf(
            "latency with 64 slow clients holding connections, 50 requests: p50 %.1f ms, max %.1f ms\n",
            percentile(besieged, 0.50), percentile(besieged, 1.0));
        if (failures > 0) {
            std::printf("%d requests got no 200 reply\n", failures);
            status = 1;
        }
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    bench.join();
    return status;
}
