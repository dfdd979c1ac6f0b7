#pragma once

#include <QString>

// The version texts of this build, shown to people and sent to the server.
class BundleVersion
{
public:
    // The short version, e.g. "5.2.1".
    static QString mainBundleVersion();
    static QString buildNumber();
    // The short version, a full stop and the build number, e.g. "5.2.1.1234".
    static QString fullBundleVersion();
};
