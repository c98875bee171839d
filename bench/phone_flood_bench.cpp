// ./dev bench phone: floods from a paired phone against the real application (the build's own
// `brevane`), through the tests' stand-in for KDE Connect's daemon on the bench's session bus, on the
// display and with the keyring bench/phone_flood_bench.sh brings up. Each round starts the application
// in a fresh home with Mia Stone as a VIP and:
//  1. a batch of 100,000 texts from 100,000 strangers' threads (never carded), then a VIP text that
//     marks its end;
//  2. a batch of 2,000 texts from Mia (cards: what cannot be shown is held), then the marker;
//  3. the first batch again from other strangers: memory that a flood keeps would grow once more;
//  4. half a batch of 100,000 texts, then SIGTERM while the application still works through them;
//  5. a fresh start, and half a batch of 2,000 VIP texts, then SIGTERM.
// Measured for each flood, from its first text until the thread file holds the marker's thread: the longest
// wait of the main thread's event loop (a probe loaded into the application hands it a heartbeat every 2 ms)
// and the most processor time the main thread spent in one such wait (what the work cost, whatever the
// machine's load), the slowest answer of the application's Focus filter service (called every 100 ms from a
// thread of the bench's own), calls that failed, resident memory before, at its peak and 3 s after, bytes the
// application's log grew by, and the threads its thread file keeps; for 4 and 5, SIGTERM to exit.
//
//   phone_flood_bench <brevane> <main_thread_probe.so> [rounds, default 10]
#include "platform/defaults/user_defaults.h"
#include "platform/paths/paths.h"
#include "tests/fakes/bus_connection.h"
#include "tests/fakes/kdeconnect_standin.h"
#include "tests/fakes/main_queue_pump.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;
using Text = KdeConnectStandIn::Text;

QTextStream out(stdout);

constexpr int kTextFlood = 100'000;
constexpr int kVIPFlood = 2'000;
// Each flood ends with a VIP text in a thread of its own, which the application's thread file then holds.
constexpr qint64 kMarkerThread = 900'000'000;
const QString kMia = u"+1 555-010-0100"_s;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 residentKB(qint64 pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 sizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

// Calls the application's Focus filter service every 100 ms and reads its resident memory as often,
// from a thread and a bus connection of its own, so that the bench's flooding never delays a sample.
class Sampler : public QObject
{
public:
    struct Call
    {
        qint64 sentMs = 0;
        // Until the answer comes: -1.
        qint64 answeredMs = -1;
        bool failed = false;
    };

    Sampler(QString appOnBus, qint64 pid)
        : m_appOnBus(std::move(appOnBus))
        , m_pid(pid)
    {
        moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(this, [this] { begin(); });
    }
    ~Sampler() override
    {
        QMetaObject::invokeMethod(
            this, [this] { end(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    Q_DISABLE_COPY_MOVE(Sampler)

    // The slowest answer to a call sent in [from, to] (a call still unanswered counts until now), and
    // how many of them failed.
    std::pair<qint64, int> slowestAnswer(qint64 from, qint64 to)
    {
        const QMutexLocker lock(&m_mutex);
        qint64 slowest = 0;
        int failed = 0;
        const qint64 now = nowMs();
        for (const Call &call : m_calls) {
            if (call.sentMs < from || call.sentMs > to)
                continue;
            slowest = std::max(slowest, (call.answeredMs < 0 ? now : call.answeredMs) - call.sentMs);
            failed += call.failed ? 1 : 0;
        }
        return {slowest, failed};
    }

    qint64 peakKB(qint64 from, qint64 to)
    {
        const QMutexLocker lock(&m_mutex);
        qint64 peak = 0;
        for (const auto &[at, kB] : m_resident) {
            if (at >= from && at <= to)
                peak = std::max(peak, kB);
        }
        return peak;
    }

private:
    void begin()
    {
        m_bus = std::make_unique<BusConnection>(QDBusConnection::SessionBus, u"phone-bench-sampler"_s);
        m_timer = new QTimer(this);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, this, [this] { sample(); });
        m_timer->start(100);
    }

    void end()
    {
        delete m_timer;
        m_timer = nullptr;
        // Calls still on their way answer to nobody.
        for (QObject *child : children())
            delete child;
        m_bus.reset();
    }

    void sample()
    {
        const qint64 kB = residentKB(m_pid);
        QDBusMessage call = QDBusMessage::createMethodCall(
            m_appOnBus, u"/com/brevane/FocusFilter"_s, u"com.brevane.FocusFilter1"_s, u"Current"_s);
        qsizetype index = 0;
        {
            const QMutexLocker lock(&m_mutex);
            m_resident.emplace_back(nowMs(), kB);
            index = qsizetype(m_calls.size());
            m_calls.push_back({nowMs(), -1, false});
        }
        auto *watcher = new QDBusPendingCallWatcher((*m_bus)->asyncCall(call, 60'000), this);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, index, watcher] {
            watcher->deleteLater();
            const QMutexLocker lock(&m_mutex);
            m_calls[size_t(index)].answeredMs = nowMs();
            m_calls[size_t(index)].failed = watcher->isError();
        });
    }

    QString m_appOnBus;
    qint64 m_pid;
    QThread m_thread;
    std::unique_ptr<BusConnection> m_bus;
    QTimer *m_timer = nullptr;
    QMutex m_mutex;
    std::vector<Call> m_calls;
    std::vector<std::pair<qint64, qint64>> m_resident;
};

struct Flood
{
    qint64 longestTurnMs = 0;
    qint64 busiestTurnMs = 0;
    qint64 slowestAnswerMs = 0;
    int failedCalls = 0;
    qint64 residentBeforeKB = 0;
    qint64 residentPeakKB = 0;
    qint64 residentAfterKB = 0;
    qint64 logBytes = 0;
    qint64 drainMs = 0;
    qint64 threadsKept = -1;
};

struct Round
{
    Flood texts;
    Flood vips;
    Flood textsAgain;
    qint64 termDuringTextsMs = -1;
    qint64 termDuringVIPsMs = -1;
};

// The longest wait the probe wrote down in [from, to], and the most processor time the main thread
// spent in one wait.
std::pair<qint64, qint64> longestTurn(const QString &probeFile, qint64 from, qint64 to)
{
    QFile file(probeFile);
    if (!file.open(QIODevice::ReadOnly))
        return {-1, -1};
    qint64 longest = 0;
    qint64 busiest = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 3)
            continue;
        // A wait is written when it ends.
        const qint64 endedAt = fields[0].toLongLong();
        const qint64 waited = fields[1].toLongLong();
        if (endedAt >= from && endedAt - waited <= to) {
            longest = std::max(longest, waited);
            busiest = std::max(busiest, fields[2].toLongLong());
        }
    }
    return {longest, busiest};
}

// Each device's threads in the application's thread file.
QJsonObject threadFile()
{
    QFile file(Paths::applicationSupport() + u"/phone_threads.json"_s);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonObject threads;
    const QJsonObject devices =
        QJsonDocument::fromJson(file.readAll()).object().value(u"devices"_s).toObject();
    for (const QJsonValue &device : devices) {
        const QJsonObject held = device.toObject().value(u"threads"_s).toObject();
        for (auto thread = held.constBegin(); thread != held.constEnd(); ++thread)
            threads.insert(thread.key(), thread.value());
    }
    return threads;
}

void freshHome()
{
    QDir(Paths::configDirectory()).removeRecursively();
    QDir(Paths::applicationSupport()).removeRecursively();
    QDir().mkpath(Paths::configDirectory());
    const bool settled =
        UserDefaults(Paths::userDefaultsFile())
            .setValues({{u"hasCompletedOnboarding"_s, true}, {u"toldWayInWithoutTray"_s, true}});
    QFile vips(Paths::configDirectory() + u"/vip_contacts.json"_s);
    const QJsonObject mia {
        {u"name"_s, u"Mia Stone"_s}, {u"phone"_s, u"(555) 010-0100"_s}, {u"self"_s, false}};
    if (!settled || !vips.open(QIODevice::WriteOnly)
        || vips.write(QJsonDocument(QJsonObject {{u"contacts"_s, QJsonArray {mia}}}).toJson()) <= 0)
        qFatal("bench: could not write the settings under %s", qUtf8Printable(Paths::configDirectory()));
}

// Words only: a digit could make a text read as a code.
QString wordFor(int i)
{
    QString word;
    do {
        word.append(QChar(u'a' + i % 26));
        i /= 26;
    } while (i > 0);
    return word;
}

class Bench
{
public:
    Bench(QString binary, QString probe, QString work)
        : m_binary(std::move(binary))
        , m_probe(std::move(probe))
        , m_work(std::move(work))
    { }

    Round round(int index)
    {
        Round result;
        {
            freshHome();
            Running app = start(index, 0);
            result.texts = flood(
                app, [&](int i) { textFrom(i, index); }, kTextFlood);
            result.vips = flood(
                app, [&](int i) { vipText(i); }, kVIPFlood);
            result.textsAgain = flood(
                app, [&](int i) { textFrom(i, index + 1); }, kTextFlood);
            result.termDuringTextsMs = terminate(
                app, [&](int i) { textFrom(i, index + 2); }, kTextFlood / 2);
        }
        {
            Running app = start(index, 1);
            result.termDuringVIPsMs = terminate(
                app, [&](int i) { vipText(kVIPFlood + i); }, kVIPFlood / 2);
        }
        return result;
    }

private:
    struct Running
    {
        std::unique_ptr<BusConnection> bus;
        std::unique_ptr<KdeConnectStandIn> daemon;
        std::unique_ptr<QProcess> process;
        std::unique_ptr<Sampler> sampler;
        QString log;
        QString probeFile;
        qint64 pid = 0;
        int markers = 0;

        Running() = default;
        Running(Running &&) = default;
        Running &operator=(Running &&) = default;
        Q_DISABLE_COPY(Running)
        ~Running()
        {
            sampler.reset();
            if (process && process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10'000);
            }
            daemon.reset();
            bus.reset();
        }
    };

    Running start(int round, int run)
    {
        Running app;
        app.bus = std::make_unique<BusConnection>(QDBusConnection::SessionBus, u"phone-bench-daemon"_s);
        app.daemon = std::make_unique<KdeConnectStandIn>(**app.bus);
        m_now = nowMs();
        app.daemon->hold(
            {Text {.body = u"old news"_s, .addresses = {kMia}, .date = m_now - 3'600'000, .threadID = 4}});
        if (!app.daemon->start())
            qFatal("bench: the stand-in daemon could not take its name");
        app.log = u"%1/brevane-%2-%3.log"_s.arg(m_work).arg(round).arg(run);
        app.probeFile = u"%1/probe-%2-%3.txt"_s.arg(m_work).arg(round).arg(run);
        app.process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"LD_PRELOAD"_s, m_probe);
        environment.insert(u"BREVANE_PROBE_FILE"_s, app.probeFile);
        environment.insert(u"BREVANE_PROBE_PROGRAM"_s, u"brevane-app"_s);
        app.process->setProcessEnvironment(environment);
        app.process->setStandardOutputFile(QProcess::nullDevice());
        app.process->setStandardErrorFile(app.log);
        app.process->start(m_binary, {});
        if (!app.process->waitForStarted())
            qFatal("bench: %s did not start", qUtf8Printable(m_binary));
        app.pid = app.process->processId();
        const QString met = u"Brevane phone texts: standin1 connected"_s;
        QString appOnBus;
        if (!waitUntil(
                [&] {
                    QFile log(app.log);
                    if (!log.open(QIODevice::ReadOnly) || !QString::fromUtf8(log.readAll()).contains(met))
                        return false;
                    appOnBus = (*app.bus)->interface()->serviceOwner(u"com.brevane.FocusFilter"_s).value();
                    return !appOnBus.isEmpty();
                },
                120'000))
            qFatal("bench: the application did not meet the phone within two minutes; its log is %s",
                qUtf8Printable(app.log));
        app.sampler = std::make_unique<Sampler>(appOnBus, app.pid);
        // The start's own work (the panels, the history's key) is not the flood's, nor is what the
        // session's first card builds (its view, the sounds): one VIP text before the floods.
        if (!mark(app))
            qFatal("bench: the first VIP text was not saved within ten minutes; the log is %s",
                qUtf8Printable(app.log));
        (void)waitUntil([] { return false; }, 5000);
        return app;
    }

    void textFrom(int i, int salt)
    {
        m_running->daemon->emitText(Text {.body = u"see you at the station %1"_s.arg(wordFor(i)),
            .addresses = {u"+1 555 2%1"_s.arg(i + salt * kTextFlood, 7, 10, QLatin1Char('0'))},
            .date = m_now + i,
            .threadID = 10'000 + qint64(salt) * kTextFlood + i});
    }

    void vipText(int i)
    {
        m_running->daemon->emitText(Text {.body = u"are you there %1"_s.arg(wordFor(i)),
            .addresses = {kMia},
            .date = m_now + i,
            .threadID = 4});
    }

    // A VIP text in a thread of its own, and the wait until the thread file holds its thread: every
    // text sent before it has been read by then (the file is written at most two seconds after a text
    // moved it).
    bool mark(Running &app)
    {
        const qint64 thread = kMarkerThread + app.markers++;
        app.daemon->emitText(Text {
            .body = u"the end of the flood"_s, .addresses = {kMia}, .date = nowMs(), .threadID = thread});
        return waitUntil([&] { return threadFile().contains(QString::number(thread)); }, 600'000);
    }

    template<typename Send>
    Flood flood(Running &app, Send send, int count)
    {
        m_running = &app;
        Flood result;
        m_now = nowMs();
        result.residentBeforeKB = residentKB(app.pid);
        const qint64 logBefore = sizeOf(app.log);
        const qint64 from = nowMs();
        for (int i = 0; i < count; ++i)
            send(i);
        if (!mark(app))
            qFatal("bench: the flood's marker was not saved within ten minutes; the log is %s",
                qUtf8Printable(app.log));
        const qint64 to = nowMs();
        result.drainMs = to - from;
        // The thread file is written two seconds after the last text that moved it.
        (void)waitUntil([] { return false; }, 3000);
        result.residentAfterKB = residentKB(app.pid);
        result.residentPeakKB = std::max(app.sampler->peakKB(from, nowMs()), result.residentAfterKB);
        std::tie(result.longestTurnMs, result.busiestTurnMs) = longestTurn(app.probeFile, from, to);
        std::tie(result.slowestAnswerMs, result.failedCalls) = app.sampler->slowestAnswer(from, to);
        result.logBytes = sizeOf(app.log) - logBefore;
        result.threadsKept = threadFile().size();
        return result;
    }

    // Sends `count` texts, then SIGTERM while the application still works through them: the time
    // until it has ended, or -1 when it was still running after a minute.
    template<typename Send>
    qint64 terminate(Running &app, Send send, int count)
    {
        m_running = &app;
        m_now = nowMs();
        for (int i = 0; i < count; ++i)
            send(i);
        app.sampler.reset();
        QElapsedTimer clock;
        ::kill(pid_t(app.pid), SIGTERM);
        clock.start();
        if (!app.process->waitForFinished(60'000))
            return -1;
        const qint64 took = clock.elapsed();
        if (app.process->exitStatus() != QProcess::NormalExit)
            out << "  (the application ended by a signal, status " << app.process->exitCode() << ")\n";
        return took;
    }

    QString m_binary;
    QString m_probe;
    QString m_work;
    Running *m_running = nullptr;
    qint64 m_now = 0;
};

qint64 median(std::vector<qint64> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report(const char *name, const std::vector<Flood> &floods)
{
    const auto column = [&](auto field) {
        std::vector<qint64> values;
        for (const Flood &flood : floods)
            values.push_back(field(flood));
        return values;
    };
    const auto line = [&](const char *what, const std::vector<qint64> &values, const char *unit) {
        out << "  " << qSetFieldWidth(34) << Qt::left << what << qSetFieldWidth(0) << "median "
            << median(values) << unit << ", worst " << *std::max_element(values.begin(), values.end()) << unit
            << "  [";
        for (size_t i = 0; i < values.size(); ++i)
            out << (i ? " " : "") << values[i];
        out << "]\n";
    };
    out << name << "\n";
    line("longest main-thread wait", column([](const Flood &f) { return f.longestTurnMs; }), " ms");
    line("main-thread CPU in one wait", column([](const Flood &f) { return f.busiestTurnMs; }), " ms");
    line("slowest Focus service answer", column([](const Flood &f) { return f.slowestAnswerMs; }), " ms");
    line("failed calls", column([](const Flood &f) { return qint64(f.failedCalls); }), "");
    line("RSS before", column([](const Flood &f) { return f.residentBeforeKB / 1024; }), " MB");
    line("RSS peak", column([](const Flood &f) { return f.residentPeakKB / 1024; }), " MB");
    line("RSS 3 s after", column([](const Flood &f) { return f.residentAfterKB / 1024; }), " MB");
    line("RSS growth at peak",
        column([](const Flood &f) { return (f.residentPeakKB - f.residentBeforeKB) / 1024; }), " MB");
    line("RSS growth kept",
        column([](const Flood &f) { return (f.residentAfterKB - f.residentBeforeKB) / 1024; }), " MB");
    line("log written", column([](const Flood &f) { return f.logBytes; }), " bytes");
    line("first text to the marker saved", column([](const Flood &f) { return f.drainMs; }), " ms");
    line("threads in the thread file", column([](const Flood &f) { return f.threadsKept; }), "");
}

} // namespace
} // namespace brevane

int main(int argc, char *argv[])
{
    using namespace brevane;
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3) {
        out << "usage: phone_flood_bench <brevane> <main_thread_probe.so> [rounds]\n";
        return 2;
    }
    const int rounds = arguments.size() > 3 ? arguments[3].toInt() : 10;
    const QString work =
        QDir::tempPath() + u"/phone-flood-bench-%1"_s.arg(QCoreApplication::applicationPid());
    QDir().mkpath(work);
    Bench bench(QFileInfo(arguments[1]).absoluteFilePath(), QFileInfo(arguments[2]).absoluteFilePath(), work);
    std::vector<Round> done;
    for (int i = 0; i < std::max(rounds, 1); ++i) {
        done.push_back(bench.round(i));
        const Round &r = done.back();
        out << "round " << i + 1 << ": texts " << r.texts.longestTurnMs << " ms wait ("
            << r.texts.busiestTurnMs << " ms CPU), " << r.texts.slowestAnswerMs << " ms answer, +"
            << (r.texts.residentPeakKB - r.texts.residentBeforeKB) / 1024 << " MB, " << r.texts.logBytes
            << " B log; VIPs " << r.vips.longestTurnMs << " ms wait, " << r.vips.slowestAnswerMs
            << " ms answer, +" << (r.vips.residentPeakKB - r.vips.residentBeforeKB) / 1024 << " MB, "
            << r.vips.logBytes << " B log; SIGTERM " << r.termDuringTextsMs << " / " << r.termDuringVIPsMs
            << " ms" << Qt::endl;
    }
    std::vector<Flood> texts;
    std::vector<Flood> vips;
    std::vector<Flood> textsAgain;
    std::vector<qint64> termTexts;
    std::vector<qint64> termVIPs;
    for (const Round &r : done) {
        texts.push_back(r.texts);
        vips.push_back(r.vips);
        textsAgain.push_back(r.textsAgain);
        termTexts.push_back(r.termDuringTextsMs);
        termVIPs.push_back(r.termDuringVIPsMs);
    }
    out << "\nover " << done.size() << " round(s)\n";
    report("100,000 texts from strangers in one batch", texts);
    report("2,000 VIP texts in one batch", vips);
    report("100,000 texts from other strangers, after both", textsAgain);
    out << "SIGTERM to exit, mid-flood of texts: median " << median(termTexts) << " ms, worst "
        << *std::max_element(termTexts.begin(), termTexts.end())
        << " ms (-1: still running after a minute)\n";
    out << "SIGTERM to exit, mid-flood of VIP texts: median " << median(termVIPs) << " ms, worst "
        << *std::max_element(termVIPs.begin(), termVIPs.end()) << " ms\n";
    out << "logs and probe files: " << work << Qt::endl;
    return 0;
}
