#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace brevane {

// A terminal task manager run as another program would run it, on the vdir
// task lists below `root`, with its configuration and cache in `home` (never
// the real home's). Its default list is "tasks".
class TodomanRunner
{
public:
    TodomanRunner(const QString &home, const QString &root);

    // Empty when the program is installed; otherwise what is missing.
    [[nodiscard]] QString missing() const;
    // Runs it with `arguments`; its standard output. A failed run fails the current test.
    QByteArray run(const QStringList &arguments) const;

private:
    QString m_program;
    QString m_home;
    QString m_config;
};

} // namespace brevane
