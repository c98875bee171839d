#include "app/prefs/about_pane_model.h"

#include "core/prefs/version_text.h"

#ifndef BREVANE_RELEASE
#define BREVANE_RELEASE ""
#endif
#ifndef BREVANE_BUILD_NUMBER
#define BREVANE_BUILD_NUMBER ""
#endif

namespace brevane {

AboutPaneModel::AboutPaneModel(QObject *parent)
    : QObject(parent)
{ }

QString AboutPaneModel::versionString()
{
    // The build's own numbers stand where a bundle's information dictionary would be.
    return VersionText::versionString(QStringLiteral(BREVANE_RELEASE), QStringLiteral(BREVANE_BUILD_NUMBER));
}

QString AboutPaneModel::creditLine()
{
    // Now playing comes from the players themselves over MPRIS; no third-party tool is shipped for it.
    return QStringLiteral("Now-playing engine: MPRIS players on the session bus.");
}

} // namespace brevane
