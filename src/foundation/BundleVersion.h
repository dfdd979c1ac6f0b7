#pragma once

#include <QString>

// The version texts of this build, shown to people and sent to the server,
// and the version of another installed bundle: a folder whose information
// dictionary is the property list "Info.plist" inside it. This program's own
// dictionary is built into it.
class BundleVersion
{
public:
    // The bundle's "CFBundleShortVersionString"; null when it has none.
    static QString versionForBundle(const QString& bundlePath);
    // The short version, e.g. "5.2.1".
    static QString mainBundleVersion();
    static QString buildNumber();
    // When the program was built, as "Tue Mar 5 14:03:09 UTC 2024".
    static QString buildTimeStamp();
    // The short version, a full stop and the build number, e.g. "5.2.1.1234".
    static QString fullBundleVersion();
};
