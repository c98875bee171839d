#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace brevane {

// Collects every log line written while it is alive, so tests can check the
// exact diagnostic texts (and that a secret never appears in one).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    Q_DISABLE_COPY_MOVE(LogCapture)

    [[nodiscard]] QStringList lines() const;
    [[nodiscard]] bool contains(const QString &line) const;
    [[nodiscard]] int count(const QString &line) const;
    void clear();

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &);
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

} // namespace brevane
