#include "app/base/keychain.h"
#include "app/cards/history_store.h"
#include "platform/dispatch/scheduler.h"
#include "platform/secrets/secret_store_libsecret.h"
#include "tests/fakes/main_queue_pump.h"
#include "tests/fakes/session_bus_lock.h"
#include "tests/fakes/temp_home.h"
#include "tests/fakes/test_child.h"
#include "tests/fakes/x11_session.h"
#include "tests/fakes/x11_test_client.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

namespace brevane {
namespace {

using namespace Qt::StringLiterals;

const QString kInstalledProgram = u"/usr/bin/brevane"_s;
// Whether this tree, and so the program in the package, is built with fortified calls: they need an
// optimising build, and the sanitizers take their place.
#ifdef _FORTIFY_SOURCE
constexpr bool kFortified = true;
#else
constexpr bool kFortified = false;
#endif
// Packing the sanitizer build, installing and removing it on a busy machine.
constexpr int kPackageStepMs = 600000;

struct ToolRun
{
    int exitCode = -1;
    QString output; // standard output and error together
};

// Runs a tool to its end with `environment` (the test's own when empty).
ToolRun runTool(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment = {}, int timeoutMs = kPackageStepMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return {-1, u"did not finish: "_s + program + u' ' + arguments.join(u' ')};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAll())};
}

bool packageInstalled()
{
    return runTool(u"dpkg-query"_s, {u"-W"_s, u"-f=${Status}"_s, u"brevane"_s})
        .output.contains(u"install ok installed"_s);
}

// apt-get as a person runs it, waiting for the package database while another install holds it.
ToolRun aptGet(const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DEBIAN_FRONTEND"_s, u"noninteractive"_s);
    return runTool(u"apt-get"_s,
        QStringList {u"-y"_s, u"-q"_s, u"-o"_s, u"DPkg::Lock::Timeout=600"_s} + arguments, environment);
}

// Pixels light enough to be a card's text on the dark panel.
int cardTextPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            count += qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) > 200;
        }
    }
    return count;
}

bool inHistory(const QString &title)
{
    Keychain keychain {std::make_shared<LibsecretSecretStore>(QString::fromLatin1(Keychain::kService))};
    const HistoryStore history {systemScheduler(), keychain};
    if (!waitUntil([&] { return !history.keyPending(); }))
        return false;
    for (const HistoryEntry &entry : history.entries()) {
        if (entry.title == title)
            return true;
    }
    return false;
}

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The Debian package as a person meets it: made from this build, installed with apt-get, started
// by its name in a desktop session, reached through the local API and a brevane: link, and gone
// without a trace once removed. It installs into the system, so it runs only as root and never
// where a brevane package is already installed.
TEST(InstalledPackageTest, InstallsRunsAndLeavesNothingBehindWhenRemoved)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "installs a package: runs as root only";
    if (const QString missing = X11Session::missingTool({u"cpack"_s, u"apt-get"_s, u"dpkg-deb"_s, u"Xvfb"_s,
            u"openbox"_s, u"xdg-open"_s, u"curl"_s, u"secret-tool"_s, u"xprop"_s, u"readelf"_s, u"man"_s});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    if (qEnvironmentVariable("BREVANE_KEYRING_UP") != u"1"_s)
        GTEST_SKIP() << "needs the test session's keyring (run through tests/harness/with_services.sh)";
    if (packageInstalled())
        GTEST_SKIP() << "a brevane package is installed here; the test leaves it alone";
    // Its requests go to the program's fixed local address, which the program of another test
    // running at the same moment would hold: a network of its own. (The whole run, under the
    // sanitizers on a busy machine.)
    if (!goOnInANetworkOfItsOwn(600000))
        return;

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    {
        SCOPED_TRACE("the package is made from this build with its dependencies computed");
        // gzip: the sanitizer build is large, and xz would spend a minute on a package that is
        // installed once.
        const ToolRun pack = runTool(u"cpack"_s,
            {u"-G"_s, u"DEB"_s, u"--config"_s, QStringLiteral(BREVANE_BINARY_DIR "/CPackConfig.cmake"),
                u"-B"_s, work.path(), u"-D"_s, u"CPACK_DEBIAN_COMPRESSION_TYPE=gzip"_s});
        ASSERT_EQ(pack.exitCode, 0) << pack.output.toStdString();
    }
    const QString deb = work.filePath(u"brevane_" BREVANE_VERSION "_amd64.deb"_s);
    ASSERT_TRUE(QFileInfo::exists(deb)) << QDir(work.path()).entryList().join(u' ').toStdString();
    const QString depends = runTool(u"dpkg-deb"_s, {u"-f"_s, deb, u"Depends"_s}).output;
    for (const QString &needed : {u"libqt6quick6"_s, u"libsecret-1-0"_s, u"qml6-module-qtquick-controls"_s,
             u"fonts-noto-color-emoji"_s, u"xdg-utils"_s})
        EXPECT_TRUE(depends.contains(needed))
            << needed.toStdString() << " missing from " << depends.toStdString();
    if (!QStandardPaths::findExecutable(u"lintian"_s).isEmpty()) {
        const ToolRun lint = runTool(u"lintian"_s, {u"--pedantic"_s, u"--fail-on"_s, u"error"_s, deb});
        EXPECT_EQ(lint.exitCode, 0) << lint.output.toStdString();
        // What Debian's policy asks of every package beyond errors: its hardening, a manual page for
        // each command, a copyright notice, and no library search path that leads nowhere.
        QStringList tags {u"hardening-no-bindnow"_s, u"hardening-no-relro"_s, u"no-manual-page"_s,
            u"copyright-without-copyright-notice"_s, u"custom-library-search-path"_s};
        if (kFortified)
            tags.append(u"hardening-no-fortify-functions"_s);
        for (const QString &tag : std::as_const(tags))
            EXPECT_FALSE(lint.output.contains(tag)) << lint.output.toStdString();
    }

    const ToolRun install = aptGet({u"install"_s, deb});
    ASSERT_EQ(install.exitCode, 0) << install.output.toStdString();
    const auto removeOnFailure = qScopeGuard([] {
        if (packageInstalled())
            (void)aptGet({u"remove"_s, u"brevane"_s});
    });
    const QStringList installed =
        runTool(u"dpkg-query"_s, {u"-L"_s, u"brevane"_s}).output.split(u'\n', Qt::SkipEmptyParts);
    // What the package brought: its files, and the folders that only it holds.
    QStringList brought;
    for (const QString &path : installed) {
        const QFileInfo info(path);
        if (!info.isDir() || path.endsWith(u"/brevane"_s))
            brought.append(path);
    }
    for (const QString &expected :
        {u"/usr/bin/brevane"_s, u"/usr/libexec/brevane/brevane"_s, u"/usr/libexec/brevane/brevane-app"_s,
            u"/usr/libexec/brevane/libbrevane-eds.so"_s, u"/usr/share/applications/brevane.desktop"_s,
            u"/usr/share/icons/hicolor/48x48/apps/brevane.png"_s,
            u"/usr/share/icons/hicolor/scalable/apps/brevane.svg"_s, u"/usr/share/doc/brevane/api.html"_s,
            u"/usr/share/man/man1/brevane.1.gz"_s})
        EXPECT_TRUE(installed.contains(expected)) << expected.toStdString();
    for (const QString &program : {u"/usr/libexec/brevane/brevane"_s, u"/usr/libexec/brevane/brevane-app"_s,
             u"/usr/libexec/brevane/libbrevane-eds.so"_s}) {
        SCOPED_TRACE(program.toStdString());
        const QString elf =
            runTool(u"readelf"_s, {u"-W"_s, u"-d"_s, u"-l"_s, u"--dyn-syms"_s, program}).output;
        EXPECT_TRUE(elf.contains(QRegularExpression(u"\\(FLAGS(_1)?\\).*\\b(BIND_)?NOW\\b"_s)))
            << "bound at start";
        EXPECT_TRUE(elf.contains(u"GNU_RELRO"_s));
        EXPECT_FALSE(elf.contains(u"(RUNPATH)"_s) || elf.contains(u"(RPATH)"_s)) << "no library search path";
        if (program.endsWith(u"brevane-app"_s)) {
            EXPECT_TRUE(elf.contains(u"__stack_chk_fail"_s)) << "stack protector";
            if (kFortified)
                EXPECT_TRUE(elf.contains(QRegularExpression(u"__\\w+_chk\\b"_s))) << "fortified calls";
        }
    }
    {
        SCOPED_TRACE("the command has a manual page that says where the log goes");
        QProcessEnvironment manual = QProcessEnvironment::systemEnvironment();
        manual.insert(u"MANPAGER"_s, u"cat"_s);
        manual.insert(u"MANWIDTH"_s, u"200"_s);
        const ToolRun page = runTool(u"man"_s, {u"brevane"_s}, manual);
        EXPECT_EQ(page.exitCode, 0) << page.output.toStdString();
        EXPECT_TRUE(page.output.contains(u"journalctl -t brevane"_s)) << page.output.toStdString();
    }

    {
        const RealApplicationLocks locks;
        ASSERT_TRUE(locks.acquired());
        const TempHome home;
        X11Session session;
        ASSERT_TRUE(session.start()) << session.startFailure().toStdString();
        QProcessEnvironment environment = session.environment();
        environment.remove(u"QT_QPA_PLATFORM"_s);
        const QString log = home.path() + u"/brevane.log"_s;
        const auto diagnostics = [&] { return fileText(log).toStdString(); };

        // Started by name, as a terminal or the desktop's launcher starts it.
        QProcess brevane;
        brevane.setProcessEnvironment(environment);
        brevane.setStandardOutputFile(QProcess::nullDevice());
        brevane.setStandardErrorFile(log);
        brevane.start(u"brevane"_s, {});
        const auto stop = qScopeGuard([&] {
            if (brevane.state() != QProcess::NotRunning) {
                brevane.kill();
                brevane.waitForFinished(5000);
            }
        });
        ASSERT_TRUE(brevane.waitForStarted(X11Session::kWaitMs)) << brevane.errorString().toStdString();
        // Running once it listens for the links of later launches.
        const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + u"/brevane/instance-"_s
            + QString::number(brevane.processId()) + u".sock"_s;
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); }, X11Session::kStartWaitMs))
            << diagnostics();

        {
            SCOPED_TRACE("a card posted through the local API, as the README shows");
            const QString post = u"secret-tool lookup service com.brevane.app account local-api-token | "
                                 u"{ IFS= read -r t; printf 'Authorization: Bearer %s\\n' \"$t\"; } | "
                                 u"curl -sS -H @- -H 'Content-Type: application/json' --data-binary "
                                 u"'{\"title\": \"Posted to the installed copy\", \"duration\": 30}' "
                                 u"http://127.0.0.1:17893/"_s;
            ToolRun answer;
            // The API listens once the launch has read its token.
            EXPECT_TRUE(waitUntil(
                [&] {
                    answer = runTool(u"/bin/sh"_s, {u"-c"_s, post}, environment, X11Session::kWaitMs);
                    return answer.output.contains(u"\"ok\":true"_s);
                },
                X11Session::kStartWaitMs))
                << answer.output.toStdString() << diagnostics();
            EXPECT_TRUE(
                waitUntil([] { return inHistory(u"Posted to the installed copy"_s); }, X11Session::kWaitMs))
                << diagnostics();
        }
        {
            SCOPED_TRACE("a brevane: link opened through the installed desktop entry reaches it");
            const ToolRun open =
                runTool(u"xdg-open"_s, {u"brevane://?title=Opened%20by%20a%20link"_s}, environment);
            EXPECT_EQ(open.exitCode, 0) << open.output.toStdString();
            EXPECT_TRUE(waitUntil([] { return inHistory(u"Opened by a link"_s); }, X11Session::kWaitMs))
                << diagnostics();
            X11TestClient screen(session.display());
            EXPECT_TRUE(waitUntil([&] { return cardTextPixels(screen.grab(QRect(456, 0, 600, 200))) > 100; },
                X11Session::kWaitMs));
        }
        {
            SCOPED_TRACE("its windows carry the application's icon");
            EXPECT_EQ(runTool(u"xdg-open"_s, {u"brevane://preferences"_s}, environment).exitCode, 0);
            ToolRun icon;
            EXPECT_TRUE(waitUntil(
                [&] {
                    icon = runTool(u"xprop"_s,
                        {u"-display"_s, QString::fromLatin1(session.display()), u"-name"_s,
                            u"Brevane Preferences"_s, u"_NET_WM_ICON"_s},
                        {}, X11Session::kWaitMs);
                    return icon.output.contains(u"Icon ("_s);
                },
                X11Session::kWaitMs))
                << icon.output.left(400).toStdString() << diagnostics();
        }
        EXPECT_EQ(brevane.state(), QProcess::Running) << "the installed copy stays" << diagnostics();
        ::kill(pid_t(brevane.processId()), SIGTERM);
        EXPECT_TRUE(brevane.waitForFinished(X11Session::kStartWaitMs)) << diagnostics();
    }

    const ToolRun remove = aptGet({u"remove"_s, u"brevane"_s});
    ASSERT_EQ(remove.exitCode, 0) << remove.output.toStdString();
    // Nor does dpkg keep it half there, with files or scripts for a later purge.
    const QString status = runTool(u"dpkg-query"_s, {u"-W"_s, u"-f=${Status}"_s, u"brevane"_s}).output;
    EXPECT_FALSE(status.contains(u"ok installed"_s) || status.contains(u"config-files"_s))
        << status.toStdString();
    QStringList left;
    for (const QString &path : std::as_const(brought)) {
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            left.append(path);
    }
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    // The desktop no longer offers a handler for brevane: links.
    EXPECT_FALSE(fileText(u"/usr/share/applications/mimeinfo.cache"_s).contains(u"brevane.desktop"_s));
}

} // namespace
} // namespace brevane
