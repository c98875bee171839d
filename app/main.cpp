#include "app/base/app_context.h"
#include "app/shell/app_delegate.h"
#include "app/shell/shell_feature.h"
#include "app/shell/termination_claim.h"
#include "core/shell/deep_link.h"
#include "platform/instances/launch_role.h"
#include "platform/instances/running_copies.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(BrevanePlugin)

int main(int argc, char *argv[])
{
    using namespace brevane;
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
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Brevane"));
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // Each brevane: URL the desktop opens arrives as an argument of a new process.
    QStringList urlTexts;
    const QStringList arguments = app.arguments().mid(1);
    for (const QString &argument : arguments) {
        if (DeepLink::isOwn(QUrl(argument)))
            urlTexts.append(argument);
    }

    const std::unique_ptr<AppContext> context = AppContext::system();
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
    context->takeOverOtherCopies = role.takesOver;
    QList<QUrl> urls;
    for (const QString &text : role.urlsToOpen)
        urls.append(QUrl(text));

    RunningCopies &copies = *context->runningCopies;
    AppDelegate delegate(*context);
    QObject::connect(&copies, &RunningCopies::quitRequested, &delegate,
        [&delegate] { delegate.shell().quitForTakeover(); });
    QObject::connect(&copies, &RunningCopies::openURLRequested, &delegate,
        [&delegate](const QString &url) { delegate.applicationOpenURLs({QUrl(url)}); });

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
