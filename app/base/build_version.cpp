#include "app/base/build_version.h"

#ifndef BREVANE_RELEASE
#define BREVANE_RELEASE ""
#endif
#ifndef BREVANE_BUILD_NUMBER
#define BREVANE_BUILD_NUMBER ""
#endif

namespace brevane::BuildVersion {

QString release()
{
    return QStringLiteral(BREVANE_RELEASE);
}

QString build()
{
    return QStringLiteral(BREVANE_BUILD_NUMBER);
}

} // namespace brevane::BuildVersion
