#include "app/base/app_context.h"
#include "app/cards/keychain.h"
#include "app/shell/app_delegate.h"
#include "app/shell/shell_feature.h"
#include "core/shell/deep_link.h"
#include "platform/instances/running_copies.h"
#include "platform/logging/logging.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(BrevanePlugin)

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: the event loop does the rest.
    (void)!::write(g_signalPipe[1], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP end the application through its normal
// termination, as a terminate request from another program would.
void routeTerminationSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        (void)!::read(g_signalPipe[0], &byte, 1);
        app.quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    using namespace brevane;
    // The panels and the pointer engine speak X11; under Wayland that is XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication::setDesktopFileName(QStringLiteral("brevane"));
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Brevane"));
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // Each brevane: URL the desktop opens arrives as an argument of a new process.
    QList<QUrl> urls;
    QStringList urlTexts;
    const QStringList arguments = app.arguments().mid(1);
    for (const QString &argument : arguments) {
        const QUrl url(argument);
        if (DeepLink::isOwn(url)) {
            urls.append(url);
            urlTexts.append(argument);
        }
    }

    const std::unique_ptr<AppContext> context = AppContext::system();
    // A process that carries URLs hands them to the running copy and ends. A
    // copy that is busy (its first start can wait on the keyring) gets longer;
    // a URL launch never takes a running copy over.
    if (!urlTexts.isEmpty()) {
        context->takeOverOtherCopies = false;
        if (context->runningCopies->forwardURLs(urlTexts, 5000))
            return 0;
        if (!context->runningCopies->others().isEmpty()) {
            if (context->runningCopies->forwardURLs(urlTexts, 25000))
                return 0;
            qCWarning(lcShell).noquote()
                << QStringLiteral("Brevane: the running copy did not take the URL; it was not opened");
            return 1;
        }
    }

    // The secrets gateway still keeps its store process-wide: it gets the
    // context's store once, before any feature can read a secret.
    Keychain::setStore(context->secrets);
    RunningCopies &copies = *context->runningCopies;
    AppDelegate delegate(*context);
    if (!copies.listen())
        qCWarning(lcShell).noquote() << QStringLiteral("Brevane: other copies cannot reach this one");
    QObject::connect(&copies, &RunningCopies::quitRequested, &delegate,
        [&delegate] { delegate.shell().quitForTakeover(); });
    QObject::connect(&copies, &RunningCopies::openURLRequested, &delegate,
        [&delegate](const QString &url) { delegate.applicationOpenURLs({QUrl(url)}); });
    routeTerminationSignals(app);

    QMetaObject::invokeMethod(
        &delegate,
        [&delegate, urls] {
            delegate.applicationDidFinishLaunching();
            delegate.applicationOpenURLs(urls);
        },
        Qt::QueuedConnection);
    (void)app.exec();
    return delegate.applicationWillTerminate();
}
