// A second X11 client for the expanded panel's drop tests: a small window
// that, when pressed and moved, drags the URLs given on its command line
// until the button is let go, then prints what the target did with them
// ("copied" or "ignored"). Once on screen it prints "ready X Y", the point on
// the screen to press. It ends when its standard input closes: the target of
// a drop asks the source for the data after the drop, so a source gone at
// once would leave the target with nothing, as no real one does.
//
// OFFER says what the drag carries: "urls+text" the URLs as text/uri-list and
// as plain text, as file managers offer them; "urls" text/uri-list alone;
// "text" the plain text alone.
//
//   brevane_drag_source X Y OFFER URL...

#include <QDrag>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QRasterWindow>
#include <QSocketNotifier>
#include <QStyleHints>
#include <QTextStream>
#include <QUrl>

#include <optional>
#include <unistd.h>

namespace {

class DragSource : public QRasterWindow
{
public:
    DragSource(QList<QUrl> urls, bool offerURLs, bool offerText)
        : m_urls(std::move(urls))
        , m_offerURLs(offerURLs)
        , m_offerText(offerText)
    { }

protected:
    // Says where to press once it is on screen: the global centre of the window.
    void exposeEvent(QExposeEvent *event) override
    {
        QRasterWindow::exposeEvent(event);
        if (m_announced || !isExposed())
            return;
        m_announced = true;
        const QPoint centre = mapToGlobal(QPoint(width() / 2, height() / 2));
        QTextStream(stdout) << "ready " << centre.x() << ' ' << centre.y() << Qt::endl;
    }

    void mousePressEvent(QMouseEvent *event) override { m_pressedAt = event->position().toPoint(); }

    // As a file manager does: the drag starts once the pressed pointer has
    // moved past the drag distance, not on the press itself.
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_pressedAt || m_dragging
            || (event->position().toPoint() - *m_pressedAt).manhattanLength()
                < QGuiApplication::styleHints()->startDragDistance())
            return;
        m_dragging = true;
        auto *mime = new QMimeData;
        // The URLs alone make three types, all named in the drag's first
        // message; with the text the drag carries more than fit it, and lists
        // them in a property of its own where other clients can read them.
        if (m_offerURLs)
            mime->setUrls(m_urls);
        if (m_offerText) {
            QStringList lines;
            for (const QUrl &url : std::as_const(m_urls))
                lines.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
            mime->setText(lines.join(u'\n'));
        }
        // On the heap and left to Qt, as it asks: the drop's target asks for
        // the data after exec() returned, and Qt answers from this object
        // until the target says it has finished.
        auto *drag = new QDrag(this);
        drag->setMimeData(mime);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        QTextStream(stdout) << (done == Qt::CopyAction ? "copied" : "ignored") << Qt::endl;
    }

private:
    QList<QUrl> m_urls;
    bool m_offerURLs;
    bool m_offerText;
    bool m_announced = false;
    std::optional<QPoint> m_pressedAt;
    bool m_dragging = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 5)
        return 2;
    const QString offer = arguments.at(3);
    if (offer != u"urls+text" && offer != u"urls" && offer != u"text")
        return 2;
    QList<QUrl> urls;
    for (qsizetype i = 4; i < arguments.size(); ++i)
        urls.append(QUrl(arguments.at(i)));
    DragSource window(urls, offer != u"text", offer != u"urls");
    window.setTitle(QStringLiteral("Brevane drag source"));
    window.setGeometry(arguments.at(1).toInt(), arguments.at(2).toInt(), 120, 80);
    window.show();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            input.setEnabled(false);
            QGuiApplication::quit();
        }
    });
    return app.exec();
}
