#include "app/prefs/about_pane_model.h"

#include "app/base/build_version.h"
#include "core/prefs/version_text.h"

#include <QCoreApplication>

namespace brevane {

AboutPaneModel::AboutPaneModel(QObject *parent)
    : QObject(parent)
{ }

QString AboutPaneModel::versionString()
{
    // The application's version (set once from the build at start) and the build's number stand where a
    // bundle's information dictionary would be.
    return VersionText::versionString(QCoreApplication::applicationVersion(), BuildVersion::build());
}

QString AboutPaneModel::creditLine()
{
    // Now playing comes from the players themselves over MPRIS; no third-party tool is shipped for it.
    return QStringLiteral("Now-playing engine: MPRIS players on the session bus.");
}

} // namespace brevane
