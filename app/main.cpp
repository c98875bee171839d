#include "app/base/app_context.h"
#include "app/base/build_version.h"
#include "app/shell/app_delegate.h"
#include "app/shell/shell_feature.h"
#include "app/shell/termination_claim.h"
#include "app/surface/emoji_font.h"
#include "app/surface/symbol_catalogue.h"
#include "core/shell/deep_link.h"
#include "core/shell/window_system_choice.h"
#include "platform/instances/handover_protocol.h"
#include "platform/instances/launch_role.h"
#include "platform/instances/running_copies.h"
#include "platform/logging/journal_log.h"
#include "platform/logging/logging.h"
#include "platform/paths/paths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <ctime>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(BrevanePlugin)

namespace {

// The brevane: URLs among the arguments, in order: each one the desktop opens arrives as an argument
// of a new process.
QStringList ownURLs(int argc, char *argv[])
{
    QStringList urls;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (brevane::DeepLink::isOwn(QUrl(argument)))
            urls.append(argument);
    }
    return urls;
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace brevane;
    // Started by the desktop or the login unit, no one reads standard error: the log goes to the journal.
    (void)JournalLog::routeWhenDetached(JournalLog::kSocket, STDERR_FILENO);
    // A click on a brevane: link starts this process only to hand the URL over: to the running copy,
    // before any window system, bus or store is touched, and without a word on the caller's terminal.
    // Only when no copy takes it does this process go on to become the running copy.
    // The launcher may have begun: then its deadline and its ids go on, so that the copy knows a URL
    // it may have had already, and the whole launch waits no longer than one.
    const QStringList urlTexts = ownURLs(argc, argv);
    const std::optional<HandoverProtocol::Carried> carried = takeCarriedHandover(urlTexts.size());
    const SocketLines::Deadline forwardDeadline = carried
        ? SocketLines::Deadline::endingAt(carried->deadlineEnd)
        : SocketLines::Deadline(kForwardTimeoutMs);
    HandoverLeft left;
    left.notShown = carried && carried->notShown;
    if (carried) {
        for (qsizetype i = 0; i < urlTexts.size(); ++i)
            left.requests.append({urlTexts[i], QString::fromStdString(carried->ids[std::size_t(i)])});
    } else if (!urlTexts.isEmpty()) {
        const std::optional<QList<RunningCopies::Request>> requests = requestsFor(urlTexts);
        if (!requests)
            return 1;
        left.requests = *requests;
    }
    if (!left.requests.isEmpty()) {
        const std::unique_ptr<RunningCopies> copies = makeSystemRunningCopies();
        const bool notShownBefore = left.notShown;
        left = handOverToRunningCopy(*copies, left.requests, int(forwardDeadline.remaining()));
        left.notShown = left.notShown || notShownBefore;
        if (left.requests.isEmpty())
            return left.notShown ? 1 : 0;
    }

    QElapsedTimer sinceStart;
    sinceStart.start();
    // With the processor time of every thread so far: on a busy machine the wall time says more about
    // the other programs than about the start, and the first figure holds what loading the libraries
    // and their initialisers cost before main().
    const auto mark = [&sinceStart](const char *what) {
        timespec cpu {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        qCDebug(lcLaunch, "%-28s %7.2f ms since main(), %7.2f ms of processor time since exec", what,
            double(sinceStart.nsecsElapsed()) / 1e6, double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6);
    };
    mark("main()");
    // The panels and the pointer engine speak X11; under Wayland that is XWayland, whatever the
    // environment asks Qt for.
    const WindowSystemChoice::Choice windowSystem =
        WindowSystemChoice::choose(qEnvironmentVariable("QT_QPA_PLATFORM"), qEnvironmentVariable("DISPLAY"),
            qEnvironmentVariable("WAYLAND_DISPLAY"));
    if (windowSystem.platform.isEmpty()) {
        qCCritical(lcShell).noquote() << windowSystem.message;
        return 1;
    }
    if (!windowSystem.message.isEmpty())
        qCInfo(lcShell).noquote() << windowSystem.message;
    qputenv("QT_QPA_PLATFORM", windowSystem.platform.toLatin1());
    // The panels draw a few shapes and texts over a transparent band. Qt Quick's
    // software renderer draws them with half the memory and none of the threads
    // a GL driver brings (a software GL starts one per core), and it is the
    // renderer every view test and the gallery draw with. QT_QUICK_BACKEND
    // still picks another.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // A window asked to draw waits 5 ms before it does, to gather what else changes: every card's
    // first frame waited for it. Qt Quick gathers the changes of a turn itself.
    if (!qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QGuiApplication::setDesktopFileName(QStringLiteral("brevane"));
    // A widgets application: the status item's tray icon and its menu are widgets.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Brevane"));
    // Set once, here: the tray's title, the General pane's update line, About and crash reports read it.
    QCoreApplication::setApplicationVersion(BuildVersion::release());
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Registered before any text is laid out: a font added while the first panel is being made
    // clears the font cache, and the panel reads its fonts and lays its text out a second time.
    (void)SymbolCatalogue::loadFont();
    (void)EmojiFont::install(EmojiFont::systemFontPath(), Paths::cacheDirectory());
    mark("application");

    const std::unique_ptr<AppContext> context = AppContext::system();
    mark("platform layers");
    // A plain launch runs whatever happens next: a signal ends it cleanly from
    // the moment other programs can find it.
    if (left.requests.isEmpty())
        TerminationSignals::route(app);
    // A process that carries URLs hands them to the running copy and ends,
    // unless none runs; a plain launch takes the running copies over.
    const LaunchRole role = joinRunningCopies(
        *context->runningCopies, left.requests, int(forwardDeadline.remaining()), left.notShown);
    if (!role.run)
        return role.exitCode;
    TerminationSignals::route(app);
    mark("running copies joined");
    context->takeOverOtherCopies = role.takesOver;
    QList<QUrl> urls;
    for (const QString &text : role.urlsToOpen)
        urls.append(QUrl(text));

    RunningCopies &copies = *context->runningCopies;
    AppDelegate delegate(*context);
    QObject::connect(&copies, &RunningCopies::quitRequested, &delegate,
        [&delegate] { delegate.shell().quitForTakeover(); });
    mark("features made");
    copies.judgeURL = [&delegate](const QString &url) { return delegate.shell().judgeDeepLink(QUrl(url)); };

    QMetaObject::invokeMethod(
        &delegate,
        [&delegate, urls, mark] {
            mark("event loop running");
            delegate.applicationDidFinishLaunching();
            delegate.applicationOpenURLs(urls);
            mark("launch steps run");
        },
        Qt::QueuedConnection);
    (void)app.exec();
    return delegate.applicationWillTerminate();
}
