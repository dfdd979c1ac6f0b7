#include "BundleVersion.h"

QString BundleVersion::mainBundleVersion()
{
    return QStringLiteral(TAVRIN_VERSION);
}

QString BundleVersion::buildNumber()
{
    return QStringLiteral(TAVRIN_BUILD_NUMBER);
}

QString BundleVersion::fullBundleVersion()
{
    return QStringLiteral("%1.%2").arg(mainBundleVersion(), buildNumber());
}
