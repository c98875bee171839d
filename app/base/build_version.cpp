/*
 * Hands out strings the build sets through macros, each an empty literal when undefined.
 */
#include "app/base/build_version.h"

#ifndef BREVANE_RELEASE
#define BREVANE_RELEASE ""
#endif
#ifndef BREVANE_BUILD_NUMBER
#define BREVANE_BUILD_NUMBER ""
#endif
#ifndef BREVANE_WEBSITE_URL
#define BREVANE_WEBSITE_URL ""
#endif

#include <QUrl>

namespace brevane::BuildVersion {

QString release()
{
    return QStringLiteral(BREVANE_RELEASE);
}

QString build()
{
    return QStringLiteral(BREVANE_BUILD_NUMBER);
}

QString websiteUrl()
{
    // An http address, or one that strict parsing refuses, gives an empty string. QUrl lower-cases
    // the scheme, so "HTTPS" passes too.
    const QUrl url(QStringLiteral(BREVANE_WEBSITE_URL), QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() ? url.toString()
                                                                                            : QString();
}

} // namespace brevane::BuildVersion
