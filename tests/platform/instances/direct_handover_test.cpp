#include "core/shell/deep_link.h"
#include "platform/instances/direct_handover.h"
#include "platform/instances/launch_role.h"
#include "platform/paths/paths.h"
#include "tests/platform/instances/instance_probe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

using HandoverProtocol::Answer;

// One fresh id for each URL, since handOver takes the ids as a list alongside the URLs. An id that
// could not be made is left as an empty string.
std::vector<std::string> ids(std::size_t count)
{
    std::vector<std::string> made;
    for (std::size_t i = 0; i < count; ++i)
        made.push_back(HandoverProtocol::newId().value_or(std::string()));
    return made;
}

// What the full program makes of an argument (app/main.cpp).
bool programTakesForItsOwn(const std::string &argument)
{
    return DeepLink::isOwn(QUrl(QString::fromLocal8Bit(argument)));
}

TEST(DirectHandoverTest, HandsOverOnlyURLsTheProgramTakesForItsOwnAndAsItWouldSendThem)
{
    // The prefix is 12 bytes long, which the subtraction takes off again, so the whole URL is
    // kMaxLineBytes minus kRequestOverhead bytes: the longest that still fits on a request line.
    // The same URL with one more letter is expected to fail below.
    const std::string longest = "brevane://x/"
        + std::string(DirectHandover::kMaxLineBytes - HandoverProtocol::kRequestOverhead - 12, 'a');
    struct Case
    {
        std::string argument;
        // False does not mean that the program would refuse the URL, only that the judgement is
        // left to it.
        bool plain;
    };
    // After the accepted forms and the length limit come other schemes and plain arguments, then
    // hosts with a user, a port, an address or an odd label, then control characters. The last
    // five rows are malformed UTF-8: a byte that never occurs in it, an overlong form, an encoded
    // surrogate (U+D800), a value above U+10FFFF (U+110000) and a sequence cut short.
    const std::vector<Case> cases = {
        {"brevane://?title=Hello%20there&message=It%20works", true},
        {"brevane://preferences", true},
        {"BREVANE://History", true},
        {"brevane:?title=no%20authority", true},
        {"brevane:///card/1#top", true},
        {"brevane://card-2.example/1?x=[1]{2}|3^`\"<>\\", true},
        {"brevane://?title=Gr\u00fc\u00dfe \u65e5\u672c \U0001F389 100%", true},
        {longest, true},
        {longest + "a", false},
        {"", false},
        {"brevane", false},
        {"brevanex://a", false},
        {"https://example.org/?title=x", false},
        {"--verbose", false},
        {"/home/ana/brevane://x", false},
        {"brevane://ana@host/", false},
        {"brevane://host:80/", false},
        {"brevane://[::1]/", false},
        {"brevane://127.0.0.1/", false},
        {"brevane://xn--bcher-kva/", false},
        {"brevane://-host/", false},
        {"brevane://host-/", false},
        {"brevane://a..b/", false},
        {"brevane://h\u00e9/", false},
        {"brevane://?title=a\nquit", false},
        {"brevane://?title=a\tb", false},
        {"brevane://?title=\x7f", false},
        {"brevane://?title=\xff", false},
        {"brevane://?title=\xc0\xaf", false},
        {"brevane://?title=\xed\xa0\x80", false},
        {"brevane://?title=\xf4\x90\x80\x80", false},
        {"brevane://?title=\xe6\x97", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument.substr(0, 60));
        EXPECT_EQ(DirectHandover::isPlainOwnURL(c.argument), c.plain);
        // Checked in one direction only: what is handed over must be acceptable to the program,
        // but the program may accept more than that.
        if (c.plain) {
            EXPECT_TRUE(programTakesForItsOwn(c.argument));
            // The program sends the text it decoded, re-encoded: the same bytes.
            EXPECT_EQ(QString::fromLocal8Bit(c.argument).toUtf8().toStdString(), c.argument);
        }
    }

    // Whatever character stands in whatever part, a URL handed over here is one the program takes.
    int plain = 0;
    // The 95 printable ASCII characters, each put into seven places of a URL, make 665 candidates.
    for (int byte = 0x20; byte < 0x7f; ++byte) {
        const std::string c(1, char(byte));
        for (const std::string &argument : {"brevane://h" + c + "x/", "brevane://h/" + c, "brevane://h?" + c,
                 "brevane://h#" + c, "brevane:" + c, "brevane:/" + c, "brevane://" + c}) {
            if (DirectHandover::isPlainOwnURL(argument)) {
                ++plain;
                EXPECT_TRUE(programTakesForItsOwn(argument)) << argument;
            }
        }
    }
    // The check in the loop speaks only about URLs found plain, so it would also pass if none
    // were. This lower bound rules that out.
    EXPECT_GT(plain, 400) << "the common characters of paths and queries are handed over";
}

TEST(DirectHandoverTest, MeetsTheCopiesInTheFolderTheProgramMeetsThemIn)
{
    struct Case
    {
        const char *runtime; // XDG_RUNTIME_DIR, unset when null
        const char *home; // HOME, unset when null
        // When this is false, the launcher has no folder to look in and must leave the meeting to
        // the program.
        bool named; // whether a folder is named here (else the program names it)
    };
    // An empty, unset or relative runtime directory still leads to a folder as long as HOME is
    // usable, and a trailing slash does no harm. A doubled slash inside the path, a dot part or
    // the bare root yields no folder, even beside a good HOME. The value starting with a colon is
    // special because Qt reads such paths as resources.
    const std::vector<Case> cases = {
        {"/run/user/1000", "/home/ana", true},
        {"/run/user/1000/", "/home/ana", true},
        {"", "/home/ana", true},
        {nullptr, "/home/ana//", true},
        {"run/user/1000", "/home/ana", true},
        {"/run//user/1000", "/home/ana", false},
        {"/run/./user", "/home/ana", false},
        {"/run/user/1000/..", "/home/ana", false},
        {"/", "/home/ana", false},
        {":/run", "/home/ana", false},
        {nullptr, "/home/ana/../bea", false},
        {nullptr, "", false},
        {nullptr, nullptr, false},
        {nullptr, "ana", false},
    };
    // The optional keeps an unset variable apart from one set to an empty string, so that the end
    // of the test can restore either.
    const std::optional<QByteArray> savedRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")
        ? std::optional(qgetenv("XDG_RUNTIME_DIR"))
        : std::nullopt;
    const std::optional<QByteArray> savedHome =
        qEnvironmentVariableIsSet("HOME") ? std::optional(qgetenv("HOME")) : std::nullopt;
    // Null removes the variable while an empty string sets it to nothing; the table has rows for
    // both.
    const auto set = [](const char *name, const char *value) {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.runtime ? c.runtime : "(unset)") + " / " + (c.home ? c.home : "(unset)"));
        // meetingFolder is given the values, whereas Paths::runtimeDirectory() takes no arguments,
        // so the same values go into the environment before the two are compared.
        const std::optional<std::string> folder = DirectHandover::meetingFolder(c.runtime, c.home);
        EXPECT_EQ(folder.has_value(), c.named);
        set("XDG_RUNTIME_DIR", c.runtime);
        set("HOME", c.home);
        // There is nothing to compare without a folder. With one, both sides must name the same
        // path, or the launcher would look for copies where none are.
        if (folder)
            EXPECT_EQ(QString::fromStdString(*folder), Paths::runtimeDirectory());
    }
    set("XDG_RUNTIME_DIR", savedRuntime ? savedRuntime->constData() : nullptr);
    set("HOME", savedHome ? savedHome->constData() : nullptr);
}

// A copy of the launcher in a folder of its own with a stand-in for the program beside it, and a
// private runtime folder for the copies to meet in.
class LauncherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_base.isValid());
        ASSERT_TRUE(QDir().mkpath(m_base.filePath(u"bin"_s)));
        ASSERT_TRUE(QDir().mkpath(m_base.filePath(u"home"_s)));
        ASSERT_TRUE(QDir().mkpath(m_base.filePath(u"runtime"_s)));
        // mkpath leaves the mode to the umask, while a runtime directory is meant to be open to
        // its owner alone.
        ASSERT_EQ(::chmod(QFile::encodeName(m_base.filePath(u"runtime"_s)).constData(), 0700), 0);
        ASSERT_TRUE(QFile::copy(QStringLiteral(BREVANE_LAUNCHER), launcher()));
        ASSERT_TRUE(QFile::copy(QStringLiteral(BREVANE_PROGRAM_STAND_IN),
            m_base.filePath(u"bin/"_s + QStringLiteral(BREVANE_PROGRAM_FILE))));
        // Handed to the launched process only; the test's own environment stays as it is.
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(u"HOME"_s, m_base.filePath(u"home"_s));
        m_environment.insert(u"XDG_RUNTIME_DIR"_s, m_base.filePath(u"runtime"_s));
        m_environment.insert(u"BREVANE_STAND_IN_RECORD"_s, record());
    }

    [[nodiscard]] QString launcher() const { return m_base.filePath(u"bin/brevane"_s); }
    // SetUp does not create this folder, so a test can begin with no meeting place at all.
    [[nodiscard]] QString folder() const { return m_base.filePath(u"runtime/brevane"_s); }
    [[nodiscard]] QString record() const { return m_base.filePath(u"record"_s); }

    struct Run
    {
        // Stays -1 when the run crashed or had to be killed, which no expected exit code matches.
        int exitCode = -1;
        qint64 processId = 0;
        QByteArray output; // standard output and error together
    };
    // Runs the launcher with `arguments` to its end; a copy that does not answer costs it its whole wait.
    Run launch(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setProcessEnvironment(m_environment);
        process.start(launcher(), arguments);
        Run run;
        // Read straight after the start, because QProcess no longer gives the id once the process
        // has ended.
        run.processId = process.processId();
        // Thirty seconds beyond the longest wait the launcher allows itself, so only a launcher
        // that hangs is killed here.
        if (!process.waitForFinished(DirectHandover::kForwardTimeoutMs + 30000)) {
            process.kill();
            process.waitForFinished(5000);
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.output = process.readAll();
        return run;
    }
    // What the stand-in recorded: its process id, then argv[0] and its arguments; empty when it never ran.
    [[nodiscard]] QStringList recorded() const
    {
        QFile file(record());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // Skipping empty parts drops the piece after the last newline. An empty argument would
        // vanish as well, so the cases do not use one.
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir m_base;
    QProcessEnvironment m_environment;
};

TEST_F(LauncherTest, HandsURLsToTheRunningCopyAndEndsWithoutAWordOrTheProgram)
{
    Probe copy(folder());
    ASSERT_TRUE(copy.started()) << copy.errors().toStdString();
    const QStringList urls = {u"brevane://?title=Gr\u00fc\u00dfe%20\u65e5\u672c \U0001F389"_s,
        u"brevane://preferences"_s, u"brevane://?title=Third"_s};

    const Run run = launch(urls);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.isEmpty()) << run.output.toStdString();
    EXPECT_TRUE(recorded().isEmpty()) << "the program was started: " << recorded().join(u'|').toStdString();
    // Waiting for the last URL is enough: once it has been logged, the full list can be compared,
    // and that also checks the order.
    ASSERT_TRUE(copy.waitForLine(u"open brevane://?title=Third"_s)) << copy.lines().join(u'|').toStdString();
    EXPECT_EQ(copy.urls(), urls);
}

TEST_F(LauncherTest, OtherwiseItBecomesTheProgramWithTheSameArgumentsAndEnvironment)
{
    const QString url = u"brevane://?title=Opened%20by%20the%20program"_s;
    const QString second = u"brevane://?title=Second"_s;
    struct Case
    {
        // Goes into the trace, so a failure in the shared loop names its row.
        const char *name;
        QStringList arguments;
        // The running copy's options; none runs when empty.
        std::optional<QStringList> copy;
        // Runs before the launch, with the running copy when there is one.
        std::function<void()> arrange;
        // What the copy is handed, and what the program gets after argv[0].
        QStringList copyGets;
        // In the last row the copy takes the first URL and ends, so the program gets only the
        // second. Passing both on would open the first one twice.
        QStringList programGets;
    };
    // Apart from the first and last rows, a willing copy is running and must still receive
    // nothing. One argument that is not a plain URL sends the whole command line to the program,
    // even the URL in it that could have been handed over.
    const std::vector<Case> cases = {
        {"a URL with no copy running", {url}, std::nullopt, [] {}, {}, {url}},
        {"a plain launch with a copy running", {}, QStringList {}, [] {}, {}, {}},
        {"a URL beside another argument", {u"-platform"_s, u"xcb"_s, url}, QStringList {}, [] {}, {},
            {u"-platform"_s, u"xcb"_s, url}},
        {"a URL the program must judge", {u"brevane://host:80/?title=Port"_s}, QStringList {}, [] {}, {},
            {u"brevane://host:80/?title=Port"_s}},
        {"a folder that others could reach", {url}, QStringList {},
            [this] { ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0); }, {}, {url}},
        // A URL taken is not opened twice, and none is lost.
        {"a copy that ends after taking the first URL", {url, second}, QStringList {u"--end-after-open"_s},
            [] {}, {url}, {second}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a row in which the program never started would read the record of the row
        // before.
        QFile::remove(record());
        std::optional<Probe> copy;
        if (c.copy) {
            copy.emplace(folder(), *c.copy);
            ASSERT_TRUE(copy->started()) << copy->errors().toStdString();
        }
        c.arrange();

        const Run run = launch(c.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        // The recorded process id equals that of the launcher, which holds only if the launcher
        // replaced itself; a child process would have an id of its own. The path after it is
        // argv[0], still the launcher's.
        EXPECT_EQ(recorded(), QStringList({QString::number(run.processId), launcher()}) + c.programGets)
            << "in place of the launcher (the same process), with what it was given";
        if (copy) {
            // A copy that is to get nothing has no line to wait for; its list is compared once the
            // launcher has ended.
            if (!c.copyGets.isEmpty())
                EXPECT_TRUE(copy->waitForLine(u"open "_s + c.copyGets.last()));
            EXPECT_EQ(copy->urls(), c.copyGets);
            // Ended here so that it is gone before the next row, which may need an empty folder.
            // The mode is then put back for the row that had opened the folder to others.
            copy.reset();
        }
        ::chmod(QFile::encodeName(folder()).constData(), 0700);
    }
}

TEST_F(LauncherTest, ACopyThatDoesNotAnswerLeavesTheURLsToTheNextOneInTime)
{
    Probe copy(folder());
    ASSERT_TRUE(copy.started()) << copy.errors().toStdString();
    // A stopped process keeps its listening socket, and the kernel still lets clients connect to
    // it. The hand-over therefore finds a copy that looks alive and never replies.
    ASSERT_EQ(::kill(pid_t(copy.pid()), SIGSTOP), 0);
    const QStringList urls = {u"brevane://?title=A"_s, u"brevane://?title=B"_s};
    {
        SCOPED_TRACE("a copy that does not answer takes nothing, in the time given and no longer");
        QElapsedTimer clock;
        clock.start();
        const std::vector<Answer> answers = DirectHandover::handOver(
            folder().toStdString(), {"brevane://?title=A", "brevane://?title=B"}, ids(2), 400);
        // A default Answer stands for a URL nobody has settled, which may therefore be offered to
        // another copy.
        EXPECT_EQ(answers, (std::vector<Answer> {{}, {}}));
        // Slightly below the 400 ms given, to allow for timer rounding. The upper bound is loose
        // because it only has to show that the wait ends, even on a loaded machine.
        EXPECT_GE(clock.elapsed(), 350);
        EXPECT_LT(clock.elapsed(), 10000);
    }
    {
        SCOPED_TRACE("the copy answering next takes them: nothing is started");
        Probe live(folder());
        ASSERT_TRUE(live.started()) << live.errors().toStdString();
        // The stopped copy is the one the launch lock names, so it is asked first.
        QFile lock(folder() + u"/launch.lock"_s);
        // Replaces whatever the file held with the stopped copy's process id and a newline.
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.write(QByteArray::number(copy.pid()) + '\n');
        lock.close();
        // These 4 s have to cover the fruitless attempt on the stopped copy as well as the
        // exchange with the live one, so one silent copy must not use up all the time.
        const std::vector<Answer> answers = DirectHandover::handOver(
            folder().toStdString(), {"brevane://?title=A", "brevane://?title=B"}, ids(2), 4000);
        EXPECT_EQ(answers, (std::vector<Answer> {{Answer::Kind::shown, {}}, {Answer::Kind::shown, {}}}));
        ASSERT_TRUE(live.waitForLine(u"open brevane://?title=B"_s));
        EXPECT_EQ(live.urls(), urls);
    }
    {
        SCOPED_TRACE("a listener that is not the copy its socket's name gives is never told a URL");
        Probe live(folder());
        ASSERT_TRUE(live.started()) << live.errors().toStdString();
        const QString socket = folder() + u"/instance-"_s + QString::number(live.pid()) + u".sock"_s;
        const QString renamed = folder() + u"/instance-"_s + QString::number(live.pid() + 1) + u".sock"_s;
        // The listener stays reachable under the new name, but that name now claims another
        // process: a copy with id 4000 would be found as instance-4001.sock.
        ASSERT_EQ(::rename(QFile::encodeName(socket).constData(), QFile::encodeName(renamed).constData()), 0);
        // Takes the stopped copy out of the picture, leaving the renamed socket as the only live
        // listener. SIGKILL ends even a stopped process.
        ASSERT_EQ(::kill(pid_t(copy.pid()), SIGKILL), 0);
        EXPECT_EQ(DirectHandover::handOver(folder().toStdString(), {"brevane://?title=C"}, ids(1), 2000),
            std::vector<Answer> {Answer {}});
        EXPECT_TRUE(live.urls().isEmpty());
    }
}

TEST_F(LauncherTest, AURLNotShownIsSaidOnStandardErrorAndEndsItWithStatusOne)
{
    const QString url = u"brevane://?title=Anyone%20there"_s;
    // The output holds both streams and is compared whole, so a shown URL must print nothing and
    // the others exactly one line: the command, the URL and the reason the copy gave.
    const struct
    {
        const char *name;
        QStringList options;
        int exitCode;
        QByteArray output;
    } rows[] = {
        {"shown", {}, 0, ""},
        {"held by the triage mode", {u"--hold"_s}, 1, "brevane: " + url.toUtf8() + ": held by the probe\n"},
        {"refused (the rate limit, say)", {u"--refuse"_s}, 1,
            "brevane: " + url.toUtf8() + ": refused by the probe\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QFile::remove(record());
        Probe copy(folder(), row.options);
        ASSERT_TRUE(copy.started()) << copy.errors().toStdString();
        const Run run = launch({url});
        EXPECT_EQ(run.exitCode, row.exitCode);
        EXPECT_EQ(run.output, row.output);
        // Held and refused are answers too. Starting the program after one of them would present
        // the same URL a second time.
        EXPECT_TRUE(recorded().isEmpty()) << "an answered URL is not handed over again";
        // The probe logs the URL under all three options, so the list checked next shows that it
        // was sent exactly once, whatever the answer.
        ASSERT_TRUE(copy.waitForLine(u"open "_s + url));
        EXPECT_EQ(copy.urls(), QStringList {url});
    }
}

// A listener in this process, standing where a copy's socket is: the launcher, another process, finds
// it as the copy its name gives. It counts the requests it reads and answers each as `answer` says.
class FakeCopy
{
public:
    // With garbage the connection stays open and each request gets a line that is no valid answer;
    // with hangUp it is closed without a reply.
    enum class Answer { garbage, hangUp };

    FakeCopy(const QString &folder, Answer answer)
        : m_answer(answer)
    {
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // Named after this very process, so the name and the process behind the socket agree. The
        // third part of the test before last shows that a listener is told nothing when they do
        // not.
        const QByteArray path =
            QFile::encodeName(folder + u"/instance-"_s + QString::number(::getpid()) + u".sock"_s);
        std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A constructor cannot use ASSERT, so the outcome of bind and listen is kept for the test
        // to check before it launches anything.
        m_listening = ::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0
            && ::listen(m_fd, 64) == 0;
        m_path = path;
        // Started last, when the descriptor it accepts on is ready. A thread is needed because the
        // test itself blocks while it waits for the launcher to end.
        m_thread = std::thread([this] { serve(); });
    }
    ~FakeCopy()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        // The shutdown above makes a blocked accept4 fail, which ends serve(). The descriptor is
        // closed only after the join, so the thread cannot use a number that has since been given
        // to something else.
        m_thread.join();
        ::close(m_fd);
        ::unlink(m_path.constData());
    }
    // The object owns a descriptor, a socket file and a thread that works on this instance, none
    // of which a copy could share.
    FakeCopy(const FakeCopy &) = delete;
    FakeCopy &operator=(const FakeCopy &) = delete;

    [[nodiscard]] bool listening() const { return m_listening; }
    // Read by the test while the thread may still be counting, hence the atomic.
    [[nodiscard]] int requests() const { return m_requests.load(); }

private:
    void serve()
    {
        for (;;) {
            // Clients are served one after another, and a failed accept is what ends the thread.
            const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            std::string pending;
            char chunk[4096];
            ssize_t n = 0;
            while ((n = ::recv(client, chunk, sizeof(chunk), 0)) > 0) {
                pending.append(chunk, std::size_t(n));
                std::size_t end = 0;
                // A request is one line, but a read may bring several or only part of one. After
                // "a\nb" one request is counted and "b" waits in pending for the rest of its line.
                while ((end = pending.find('\n')) != std::string::npos) {
                    pending.erase(0, end + 1);
                    ++m_requests;
                    if (m_answer == Answer::garbage)
                        (void)::send(client, "sure thing\n", 11, MSG_NOSIGNAL);
                }
                // The count runs over the life of the object, not per connection: once a first
                // request has been read, a later connection is closed as soon as anything arrives
                // on it.
                if (m_answer == Answer::hangUp && m_requests > 0)
                    break;
            }
            ::close(client);
        }
    }

    Answer m_answer;
    int m_fd = -1;
    bool m_listening = false;
    QByteArray m_path;
    std::atomic<int> m_requests = 0;
    std::thread m_thread;
};

TEST_F(LauncherTest, ACopyThatAnswersWhatNoCopySaysOrHangsUpIsNotAskedAgainAndAgain)
{
    const QString url = u"brevane://?title=Once"_s;
    {
        SCOPED_TRACE("an answer that is not one: settled, said, never sent again");
        FakeCopy copy(folder(), FakeCopy::Answer::garbage);
        ASSERT_TRUE(copy.listening());
        const Run run = launch({url});
        // An unreadable reply still means that the copy received the request and may have shown
        // the URL. The launcher therefore reports it with status 1 and does not risk opening it
        // twice.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output,
            "brevane: " + url.toUtf8()
                + ": the running copy gave an answer this command cannot read; it is not sent again\n");
        EXPECT_TRUE(recorded().isEmpty()) << "the program was started to send it again";
        EXPECT_EQ(copy.requests(), 1);
    }
    {
        SCOPED_TRACE("a copy that hangs up: the program looks again a few times, then says so");
        // Uses the same socket name as the first part, which is free again because the earlier
        // FakeCopy removed its file at the end of its block.
        FakeCopy copy(folder(), FakeCopy::Answer::hangUp);
        ASSERT_TRUE(copy.listening());
        // The program's own hand-over, as the launcher leaves it to the program.
        Probe program(folder(), {u"--launch"_s, url});
        // This probe plays the launching program, so it is expected to end by itself; the margin
        // is the same as in launch().
        ASSERT_TRUE(program.process().waitForFinished(DirectHandover::kForwardTimeoutMs + 30000));
        EXPECT_EQ(program.process().exitCode(), 1);
        EXPECT_TRUE(
            program.errors().contains(u"brevane: "_s + url + u": the running copy did not answer in time"_s))
            << program.errors().toStdString();
        // A range and not an exact number: at least one request must have arrived, and the upper
        // bound shows that the program does not keep asking without end.
        EXPECT_GE(copy.requests(), 1);
        // Its first hand-over, then a few rounds of looking again.
        EXPECT_LE(copy.requests(), 1 + kMaxHandoverRounds);
    }
}

} // namespace
} // namespace brevane
