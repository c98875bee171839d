#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brevane {

// The finished texts of the history window's rows and footer, so that its
// QML only binds. Stateless; the QML engine makes the one instance on the
// main thread.
class HistoryTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // How many cards the history keeps at most (not how many it holds).
    Q_PROPERTY(int limit READ limit CONSTANT FINAL)

public:
    explicit HistoryTexts(QObject *parent = nullptr);
    ~HistoryTexts() override;
    Q_DISABLE_COPY_MOVE(HistoryTexts)

    [[nodiscard]] static int limit();
    // How long before `now` the card was recorded ("2 minutes ago", "yesterday").
    [[nodiscard]] Q_INVOKABLE static QString relativeDate(const QDateTime &date, const QDateTime &now);
};

} // namespace brevane
