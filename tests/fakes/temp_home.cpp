/*
 * Moves the process environment into a new temporary folder and back. The constructor saves the
 * old values, makes the folders and only then sets the variables; the destructor body restores
 * them before the member that owns the folder removes it.
 */
#include "tests/fakes/temp_home.h"

#include <QDir>
#include <QFile>

namespace brevane {

TempHome::TempHome()
{
    if (!m_dir.isValid())
        qFatal("TempHome: cannot create a temporary folder: %s", qPrintable(m_dir.errorString()));
    // Must run before the qputenv() calls below. A variable that was unset keeps an empty
    // optional, which differs from one set to an empty string.
    for (std::size_t i = 0; i < kVariables.size(); ++i) {
        if (qEnvironmentVariableIsSet(kVariables[i]))
            m_saved[i] = qgetenv(kVariables[i]);
    }

    const QString home = m_dir.path();
    const QString config = home + QStringLiteral("/.config");
    const QString data = home + QStringLiteral("/.local/share");
    const QString cache = home + QStringLiteral("/.cache");
    const QString runtime = home + QStringLiteral("/run");
    for (const QString &folder : {config, data, cache, runtime}) {
        if (!QDir().mkpath(folder))
            qFatal("TempHome: cannot create %s", qPrintable(folder));
    }
    // mkpath() leaves the mode to the umask, while a runtime folder must be open to its owner
    // alone.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
}

TempHome::~TempHome()
{
    for (std::size_t i = 0; i < kVariables.size(); ++i) {
        if (m_saved[i])
            qputenv(kVariables[i], *m_saved[i]);
        else
            qunsetenv(kVariables[i]);
    }
}

QString TempHome::path() const
{
    return m_dir.path();
}

} // namespace brevane
