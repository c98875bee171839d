#include "app/base/app_context.h"
#include "app/base/app_icon.h"
#include "app/base/build_version.h"
#include "app/shell/app_delegate.h"
#include "app/shell/shell_feature.h"
#include "app/shell/termination_claim.h"
#include "core/shell/deep_link.h"
#include "platform/instances/launch_role.h"
#include "platform/instances/running_copies.h"
#include "platform/logging/logging.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(BrevanePlugin)

int main(int argc, char *argv[])
{
    using namespace brevane;
    QElapsedTimer sinceStart;
    sinceStart.start();
    const auto mark = [&sinceStart](const char *what) {
        qCDebug(lcLaunch, "%-28s %7.2f ms since main()", what, double(sinceStart.nsecsElapsed()) / 1e6);
    };
    // The panels and the pointer engine speak X11; under Wayland that is XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // The panels draw a few shapes and texts over a transparent band. Qt Quick's
    // software renderer draws them with half the memory and none of the threads
    // a GL driver brings (a software GL starts one per core), and it is the
    // renderer every view test and the gallery draw with. QT_QUICK_BACKEND
    // still picks another.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication::setDesktopFileName(QStringLiteral("brevane"));
    // A widgets application: the status item's tray icon and its menu are widgets.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Brevane"));
    // Set once, here: the tray's title, the General pane's update line, About and crash reports read it.
    QCoreApplication::setApplicationVersion(BuildVersion::release());
    // Every window's icon (the preferences, history, battery and setup windows; the panels show none).
    QGuiApplication::setWindowIcon(AppIcon::icon());
    QGuiApplication::setQuitOnLastWindowClosed(false);
    mark("application");

    // Each brevane: URL the desktop opens arrives as an argument of a new process.
    QStringList urlTexts;
    const QStringList arguments = app.arguments().mid(1);
    for (const QString &argument : arguments) {
        if (DeepLink::isOwn(QUrl(argument)))
            urlTexts.append(argument);
    }

    const std::unique_ptr<AppContext> context = AppContext::system();
    mark("platform layers");
    // A plain launch runs whatever happens next: a signal ends it cleanly from
    // the moment other programs can find it.
    if (urlTexts.isEmpty())
        TerminationSignals::route(app);
    // A process that carries URLs hands them to the running copy and ends,
    // unless none runs; a plain launch takes the running copies over.
    const LaunchRole role = joinRunningCopies(*context->runningCopies, urlTexts);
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
    QObject::connect(&copies, &RunningCopies::openURLRequested, &delegate,
        [&delegate](const QString &url) { delegate.applicationOpenURLs({QUrl(url)}); });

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
