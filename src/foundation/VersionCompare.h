#pragma once

#include <QString>

// Dotted version texts compared component by component by their leading
// integers; a missing component counts 0, so "2" equals "2.0.0".
class VersionCompare
{
public:
    // -1 when version is lower than other, 0 when the same, 1 when higher.
    static int compareToVersion(const QString& version, const QString& other);

    static bool versionIsEqualTo(const QString& version, const QString& other);
    static bool versionIsGreaterThan(const QString& version, const QString& other);
    static bool versionIsLessThan(const QString& version, const QString& other);
    static bool versionIsLessThanOrEqualTo(const QString& version, const QString& other);
    static bool versionIsGreaterThanOrEqualTo(const QString& version, const QString& other);
};
