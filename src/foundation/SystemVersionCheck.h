#pragma once

#include <QString>

#include <optional>

// The operating system's version as the server's client information names it.
class SystemVersionCheck
{
public:
    // VERSION_ID of the system's os-release file (e.g. "12"); nothing when
    // the file is missing or names no version.
    static std::optional<QString> systemVersionAsString();
    static std::optional<QString> systemVersionFromOsRelease(const QString& path);
};
