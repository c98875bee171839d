#include "tests/fakes/todoman_runner.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace brevane {

TodomanRunner::TodomanRunner(const QString &home, const QString &root)
    : m_program(QStandardPaths::findExecutable(QStringLiteral("todoman")))
    , m_home(home)
    , m_config(home + QStringLiteral("/todoman.py"))
{
    QFile file(m_config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write("path = \"" + root.toUtf8() + "/*\"\ncache_path = \"" + home.toUtf8()
        + "/todoman.sqlite3\"\ndate_format = \"%Y-%m-%d\"\ntime_format = \"%H:%M\"\n"
          "default_list = \"tasks\"\n");
}

QString TodomanRunner::missing() const
{
    return m_program.isEmpty() ? QStringLiteral("todoman is not installed (it is in ./dev's packages)")
                               : QString();
}

QByteArray TodomanRunner::run(const QStringList &arguments) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // All three point at the test's home, so the person's own configuration and cache stay out of
    // the run.
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(name), m_home);
    process.setProcessEnvironment(environment);
    process.start(m_program, QStringList {QStringLiteral("-c"), m_config} + arguments);
    EXPECT_TRUE(process.waitForFinished(60'000)) << "todoman did not finish";
    // Failed checks do not stop here: the caller still gets whatever was printed, perhaps nothing.
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

} // namespace brevane
