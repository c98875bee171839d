#include "tests/fakes/log_capture.h"

#include <QMutexLocker>

namespace brevane {
namespace {
// Held by a worker thread's line from reading the active capture until it has
// appended, so that a capture cannot end (and be freed) in between.
QMutex g_activeMutex;
LogCapture *g_active = nullptr;
} // namespace

LogCapture::LogCapture()
{
    {
        QMutexLocker lock(&g_activeMutex);
        g_active = this;
    }
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    QMutexLocker lock(&g_activeMutex);
    g_active = nullptr;
}

void LogCapture::handler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker active(&g_activeMutex);
    if (LogCapture *capture = g_active) {
        QMutexLocker lock(&capture->m_mutex);
        capture->m_lines.append(message);
    }
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&m_mutex);
    return m_lines;
}

bool LogCapture::contains(const QString &line) const
{
    return count(line) > 0;
}

int LogCapture::count(const QString &line) const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_lines.count(line));
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_lines.clear();
}

} // namespace brevane
