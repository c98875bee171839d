#pragma once

#include <QObject>

namespace brevane {

class Clipboard;
class UrlOpener;

// The desktop layers a card's buttons reach: the URL opener for its links and
// the clipboard for its codes. A QObject so that card actions hold it weakly
// and a QML host hands it on to the actions it builds. Main thread; the
// layers it lends must outlive it.
class CardDesktop : public QObject
{
    Q_OBJECT

public:
    CardDesktop(UrlOpener &urlOpener, Clipboard &clipboard, QObject *parent = nullptr);
    ~CardDesktop() override;
    Q_DISABLE_COPY_MOVE(CardDesktop)

    [[nodiscard]] UrlOpener &urlOpener() const { return m_urlOpener; }
    [[nodiscard]] Clipboard &clipboard() const { return m_clipboard; }

private:
    UrlOpener &m_urlOpener;
    Clipboard &m_clipboard;
};

} // namespace brevane
