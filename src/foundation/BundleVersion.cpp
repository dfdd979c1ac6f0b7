/*
 * Reads another bundle's version from its property list at each call, and gives this program's own
 * version texts from macros fixed when it is compiled.
 */
#include "BundleVersion.h"

#include "PropertyList.h"

QString BundleVersion::versionForBundle(const QString& bundlePath)
{
    const auto information = PropertyList::readDictionary(bundlePath + QStringLiteral("/Info.plist"));
    if (!information)
        return {};
    const QVariant version = information->value(QStringLiteral("CFBundleShortVersionString"));
    // A missing key or a value of another type, such as a number, gives a null string and is not
    // converted.
    return version.typeId() == QMetaType::QString ? version.toString() : QString();
}

QString BundleVersion::mainBundleVersion()
{
    return QStringLiteral(TAVRIN_VERSION);
}

QString BundleVersion::buildNumber()
{
    return QStringLiteral(TAVRIN_BUILD_NUMBER);
}

QString BundleVersion::buildTimeStamp()
{
    return QStringLiteral(TAVRIN_BUILD_TIME_STAMP);
}

QString BundleVersion::fullBundleVersion()
{
    return QStringLiteral("%1.%2").arg(mainBundleVersion(), buildNumber());
}
