#pragma once

#include <fstream>
#include <string>

// The way the container and the metadata-stream library open files they read
// or amend: always binary, the path taken as UTF-8 bytes unchanged. Files they
// make are opened with FileHelpers' own rules.
class CrossPlatformUtil {
public:
    static void fileOpen(std::ifstream& stream, const std::string& utf8Path, std::ios_base::openmode mode);
    static void fileOpen(std::fstream& stream, const std::string& utf8Path, std::ios_base::openmode mode);
};
