// What a burst of cards costs in sound: asks for the VIP card's sound as a burst of cards does (500
// at 100 a second, from the main thread), then waits for the sounds to end, and prints the
// processor time of the whole process (every thread, the ones that ended too) per card and the
// most threads seen at once. Plays through ALSA to the PulseAudio server of PULSE_SERVER when that
// is set (a null sink plays in real time, as a desktop's speakers do: needs libasound2-plugins),
// else to ALSA's null device, which takes a sound as fast as it comes; either way the whole path
// runs (theme lookup, decoding, output) on any machine, sound card or none.
//
//   sound_burst_bench [cards, default 500] [per second, default 100]
#include "platform/sound/system_sounds.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>

namespace {

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int cards = argc > 1 ? std::atoi(argv[1]) : 500;
    const int perSecond = argc > 2 ? std::atoi(argv[2]) : 100;
    QTemporaryDir folder;
    QFile config(folder.filePath(QStringLiteral("null.conf")));
    const QByteArray device = qEnvironmentVariableIsEmpty("PULSE_SERVER") ? "null" : "pulse";
    if (!config.open(QIODevice::WriteOnly) || config.write("pcm.!default { type " + device + " }\n") < 0)
        return 1;
    config.close();
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(config.fileName()));

    std::unique_ptr<brevane::SystemSounds> sounds = brevane::makeSystemSounds();
    const double before = cpuSeconds();
    int mostThreads = threadCount();
    const auto start = std::chrono::steady_clock::now();
    for (int card = 0; card < cards; ++card) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(1000000LL * card / perSecond));
        (void)sounds->play(QStringLiteral("Glass"));
        mostThreads = std::max(mostThreads, threadCount());
    }
    // Every sound asked for has ended once the sounds are gone.
    sounds.reset();
    const double spent = cpuSeconds() - before;
    std::printf("cards                 %d at %d a second, to ALSA's %s device\n", cards, perSecond,
        device.constData());
    std::printf("sound CPU per card    %.2f ms (%.2f s in all, every thread)\n", spent * 1000 / cards, spent);
    std::printf("threads               at most %d at once\n", mostThreads);
    return 0;
}
