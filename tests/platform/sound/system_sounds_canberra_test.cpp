#include "platform/sound/sound_player.h"
#include "platform/sound/system_sounds_canberra.h"
#include "tests/fakes/log_capture.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QStringList kCardSounds = {
    u"Glass"_s, u"Sosumi"_s, u"Tink"_s, u"Ping"_s, u"Hero"_s, u"Submarine"_s, u"Bottle"_s};

// A driver name no libcanberra has: the backend fails as it does without any sound system.
const QByteArray kMissingDriver = "brevane-no-such-driver";

// libcanberra's ALSA backend (which plays to the "default" device) against an ALSA configuration
// of the test's own: either a "null" device that takes every sample and plays nothing (the whole
// path runs: theme lookup, decoding, output), or a default device on a sound card the machine does
// not have, as on a server without audio hardware.
class CanberraSoundsTest : public ::testing::Test
{
protected:
    enum class Device { null, missingCard };

    void useAlsaDevice(Device device)
    {
        useAlsaConfiguration(device == Device::null
                ? "pcm.!default { type null }\n"
                : "pcm.!default { type hw card 29 }\nctl.!default { type hw card 29 }\n");
    }

    // The null device, with every sample it takes also written to `file` as it comes.
    void useAlsaDeviceCopyingTo(const QString &file)
    {
        useAlsaConfiguration("pcm.!default { type file slave.pcm { type null } format raw file \""
            + QFile::encodeName(file) + "\" }\n");
    }

    QTemporaryDir m_dir;
    ScopedEnvironment m_environment;
    LogCapture m_log;

private:
    void useAlsaConfiguration(const QByteArray &text)
    {
        ASSERT_TRUE(m_dir.isValid());
        // A file of its own each time: ALSA rereads its configuration when it finds another file.
        const QString path = m_dir.filePath(u"alsa-%1.conf"_s.arg(++m_configurations));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        m_environment.set("ALSA_CONFIG_PATH", QFile::encodeName(path));
    }

    int m_configurations = 0;
};

TEST_F(CanberraSoundsTest, EveryCardSoundIsAThemeEventAndPlays)
{
    useAlsaDevice(Device::null);
    CanberraSystemSounds sounds("alsa");
    QSet<QString> events;
    for (const QString &name : kCardSounds) {
        SCOPED_TRACE(name.toStdString());
        const std::optional<QString> event = CanberraSystemSounds::eventId(name);
        ASSERT_TRUE(event.has_value());
        events.insert(*event);
        EXPECT_TRUE(QFile::exists(u"/usr/share/sounds/freedesktop/stereo/%1.oga"_s.arg(*event)))
            << "the freedesktop theme has no " << event->toStdString();
        EXPECT_TRUE(sounds.play(name));
        // Played again: the one context serves every card.
        EXPECT_TRUE(sounds.play(name));
    }
    // Every card kind is told apart by ear.
    EXPECT_EQ(events.size(), kCardSounds.size());
    EXPECT_TRUE(m_log.lines().isEmpty()) << m_log.lines().join(u'\n').toStdString();
}

TEST_F(CanberraSoundsTest, SoundsStillPlayingWhenTheSoundsGoDoNotOutliveTheirCode)
{
    // As at quit, right after a card's sound: the sounds' threads are still on their way out when
    // the context goes. A thread left running the backend's unloaded code crashes the process.
    useAlsaDevice(Device::null);
    for (int round = 0; round < 20; ++round) {
        CanberraSystemSounds sounds("alsa");
        for (const QString &name : kCardSounds)
            ASSERT_TRUE(sounds.play(name)) << name.toStdString();
    }
    EXPECT_TRUE(m_log.lines().isEmpty()) << m_log.lines().join(u'\n').toStdString();
}

TEST_F(CanberraSoundsTest, NamesThatDoNotResolvePlayNothing)
{
    // Against a backend that would fail and log, an unknown name is refused before it is reached:
    // no log line shows that nothing was handed to libcanberra.
    CanberraSystemSounds failing(kMissingDriver);
    useAlsaDevice(Device::null);
    CanberraSystemSounds working("alsa");
    for (const QString &name : {u""_s, u"glass"_s, u"GLASS"_s, u" Glass"_s, u"Glass "_s, u"Basso"_s,
             u"message-new-instant"_s, u"Bottle.aiff"_s}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(CanberraSystemSounds::eventId(name), std::nullopt);
        EXPECT_FALSE(failing.play(name));
        EXPECT_FALSE(working.play(name));
    }
    EXPECT_TRUE(m_log.lines().isEmpty()) << m_log.lines().join(u'\n').toStdString();
}

TEST_F(CanberraSoundsTest, WithoutASoundSystemEverySoundFailsAndIsLoggedOnce)
{
    struct Case
    {
        const char *what;
        QByteArray driver;
        std::optional<Device> device;
        QString line; // empty: only the start of the line is known (the backend words the reason)
    };
    const Case cases[] = {
        {"no backend", kMissingDriver, std::nullopt, u"Brevane: card sounds unavailable (No such driver)"_s},
        {"no sound card", "alsa", Device::missingCard, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.device)
            useAlsaDevice(*c.device);
        m_log.clear();
        {
            CanberraSystemSounds sounds(c.driver);
            for (int round = 0; round < 3; ++round) {
                for (const QString &name : kCardSounds)
                    EXPECT_FALSE(sounds.play(name)) << name.toStdString();
            }
        }
        const QStringList lines = m_log.lines();
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        if (c.line.isEmpty()) {
            EXPECT_TRUE(lines.first().startsWith(u"Brevane: card sounds unavailable ("_s))
                << lines.first().toStdString();
        } else {
            EXPECT_EQ(lines.first(), c.line);
        }
    }
}

// What the process writes to its standard error (file descriptor 2, as ALSA writes it) while it
// lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        m_file = ::open(QFile::encodeName(m_dir.filePath(u"stderr"_s)).constData(), O_RDWR | O_CREAT, 0600);
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        if (m_file >= 0 && m_saved >= 0)
            ::dup2(m_file, STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    Q_DISABLE_COPY_MOVE(StderrCapture)

    [[nodiscard]] bool isValid() const { return m_dir.isValid() && m_file >= 0 && m_saved >= 0; }

    // Puts stderr back and returns everything written meanwhile.
    QByteArray finish()
    {
        restore();
        QFile file(m_dir.filePath(u"stderr"_s));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        ::close(m_file);
        m_saved = -1;
    }

    QTemporaryDir m_dir;
    int m_file = -1;
    int m_saved = -1;
};

TEST_F(CanberraSoundsTest, WithoutASoundCardNothingReachesTheTerminal)
{
    struct Case
    {
        const char *what;
        std::optional<Device> device; // none: the machine's own ALSA configuration
    };
    const Case cases[] = {
        {"the machine's own configuration", std::nullopt},
        {"a default device on a card that is not there", Device::missingCard},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.device) {
            useAlsaDevice(*c.device);
        } else if (QFile::exists(u"/dev/snd"_s)) {
            // A machine with sound hardware would play: only the configured case shows the fault.
            continue;
        }
        m_log.clear();
        StderrCapture stderrCapture;
        ASSERT_TRUE(stderrCapture.isValid());
        {
            // The desktop's own choice of backend, as the application plays.
            CanberraSystemSounds sounds;
            EXPECT_FALSE(sounds.play(u"Glass"_s));
            EXPECT_FALSE(sounds.play(u"Bottle"_s));
        }
        const QByteArray written = stderrCapture.finish();
        EXPECT_TRUE(written.isEmpty()) << written.toStdString();
        const QStringList lines = m_log.lines();
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.first().startsWith(u"Brevane: card sounds unavailable ("_s))
            << lines.first().toStdString();
    }
}

TEST_F(CanberraSoundsTest, SoundsPlayOnceTheSoundCardComesBack)
{
    useAlsaDevice(Device::missingCard);
    CanberraSystemSounds sounds("alsa");
    EXPECT_FALSE(sounds.play(u"Glass"_s));
    useAlsaDevice(Device::null);
    EXPECT_TRUE(sounds.play(u"Glass"_s));
    EXPECT_EQ(m_log.lines().size(), 1);
}

// A named pipe standing in for a sound card that plays only when the test says so. The pipe holds
// one page and nothing reads it before drain(), so a sound written into it waits in its write and
// plays on however fast or slow the machine is; once drained, sounds play out at once.
class HeldOutput
{
public:
    explicit HeldOutput(QString path)
        : m_path(std::move(path))
    {
        const QByteArray name = QFile::encodeName(m_path);
        if (::mkfifo(name.constData(), 0600) != 0)
            return;
        // Opened for reading without waiting for a writer, so that the writers' opens find a reader.
        m_read = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_read < 0)
            return;
        // A writer of the test's own: between two sounds the reader waits instead of reading the end.
        m_write = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        m_capacity = ::fcntl(m_read, F_SETPIPE_SZ, 4096);
        const int flags = ::fcntl(m_read, F_GETFL);
        if (flags < 0 || ::fcntl(m_read, F_SETFL, flags & ~O_NONBLOCK) != 0)
            m_capacity = -1;
    }

    // Reads until every writer is gone. The sounds wait for their threads as they go, and those wait
    // here: a reader closing the pipe under a writer would end the process with SIGPIPE.
    ~HeldOutput()
    {
        (void)finish();
        if (m_read >= 0)
            ::close(m_read);
    }
    Q_DISABLE_COPY_MOVE(HeldOutput)

    [[nodiscard]] bool isValid() const { return m_read >= 0 && m_write >= 0 && m_capacity > 0; }
    [[nodiscard]] const QString &path() const { return m_path; }
    // Bytes the pipe holds unread.
    [[nodiscard]] int capacity() const { return m_capacity; }

    // From now on everything written is read as it comes.
    void drain()
    {
        if (m_reader.joinable() || m_read < 0)
            return;
        m_reader = std::thread([this] {
            char buffer[4096];
            for (;;) {
                const ssize_t got = ::read(m_read, buffer, sizeof buffer);
                if (got > 0)
                    m_drained += got;
                else if (got == 0 || errno != EINTR)
                    return;
            }
        });
    }

    // Drains until every other writer has closed the pipe, and returns every byte that was written.
    qint64 finish()
    {
        drain();
        if (m_write >= 0) {
            ::close(m_write);
            m_write = -1;
        }
        if (m_reader.joinable())
            m_reader.join();
        return m_drained;
    }

private:
    const QString m_path;
    int m_read = -1;
    int m_write = -1;
    int m_capacity = -1;
    std::atomic<qint64> m_drained {0};
    std::thread m_reader;
};

TEST_F(CanberraSoundsTest, ASoundAskedForWhileItStillPlaysIsThatSameSound)
{
    // A burst of cards: every card of the burst asks for the sound while the first one still plays,
    // and only that one is started; another sound meanwhile starts. Once the first has played out,
    // the next card's sound starts again.
    HeldOutput output(m_dir.filePath(u"output"_s));
    ASSERT_TRUE(output.isValid());
    useAlsaDeviceCopyingTo(output.path());
    {
        CanberraSystemSounds sounds("alsa");
        // The sounds wait for their threads as they go, and the threads for the output.
        const auto drainBeforeTheSoundsGo = qScopeGuard([&] { output.drain(); });
        for (int card = 0; card < 100; ++card)
            ASSERT_TRUE(sounds.play(u"Glass"_s)) << card;
        EXPECT_EQ(sounds.soundsStartedForTesting(), 1);
        ASSERT_TRUE(sounds.play(u"Sosumi"_s));
        EXPECT_EQ(sounds.soundsStartedForTesting(), 2);
        // A card after it has a sound of its own.
        output.drain();
        EXPECT_TRUE(waitUntil(
            [&] {
                (void)sounds.play(u"Glass"_s);
                return sounds.soundsStartedForTesting() == 3;
            },
            60000));
    }
    // The sounds went through the output, and a sound is many times what it holds unread: the first
    // could not have played out before the output was drained.
    EXPECT_GT(output.finish(), 3 * output.capacity());
    EXPECT_TRUE(m_log.lines().isEmpty()) << m_log.lines().join(u'\n').toStdString();
}

// Plays nothing; notes which thread each call came on.
class ThreadNotingSounds : public SystemSounds
{
public:
    struct Record
    {
        std::mutex mutex;
        QStringList played;
        QList<QThread *> threads;
        std::atomic<int> made {0};
        std::atomic<int> destroyed {0};
    };

    explicit ThreadNotingSounds(std::shared_ptr<Record> record)
        : m_record(std::move(record))
    {
        ++m_record->made;
        std::lock_guard lock(m_record->mutex);
        m_record->threads.append(QThread::currentThread());
    }
    ~ThreadNotingSounds() override
    {
        ++m_record->destroyed;
        std::lock_guard lock(m_record->mutex);
        m_record->threads.append(QThread::currentThread());
    }
    Q_DISABLE_COPY_MOVE(ThreadNotingSounds)

    bool play(const QString &name) override
    {
        std::lock_guard lock(m_record->mutex);
        m_record->played.append(name);
        m_record->threads.append(QThread::currentThread());
        return true;
    }

private:
    std::shared_ptr<Record> m_record;
};

TEST(SoundPlayerTest, PlaysEverySoundInOrderOnOneThreadOfItsOwnMadeAtTheFirstSound)
{
    auto record = std::make_shared<ThreadNotingSounds::Record>();
    QStringList asked;
    {
        SoundPlayer player([](const QString &name) { return name != u"Basso"_s; },
            [record] { return std::make_unique<ThreadNotingSounds>(record); });
        // Nothing is made before the first sound; a name that is no sound makes nothing either.
        EXPECT_FALSE(player.play(u"Basso"_s));
        EXPECT_EQ(record->made, 0);
        for (int card = 0; card < 50; ++card) {
            const QString name = card % 5 == 0 ? u"Sosumi"_s : u"Glass"_s;
            ASSERT_TRUE(player.play(name));
            asked.append(name);
        }
    }
    // Gone with the player: every queued sound was handed on first, then the sounds ended.
    EXPECT_EQ(record->made, 1);
    EXPECT_EQ(record->destroyed, 1);
    EXPECT_EQ(record->played, asked);
    const QSet<QThread *> threads(record->threads.cbegin(), record->threads.cend());
    EXPECT_EQ(threads.size(), 1);
    EXPECT_FALSE(threads.contains(QThread::currentThread()));
}

} // namespace
} // namespace brevane
