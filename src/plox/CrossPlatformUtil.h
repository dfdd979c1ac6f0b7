#pragma once

#include <fstream>
#include <string>

// The one way the container and the metadata-stream library open files:
// always binary, the path taken as UTF-8 bytes unchanged.
class CrossPlatformUtil {
public:
    static void fileOpen(std::ifstream& stream, const std::string& utf8Path, std::ios_base::openmode mode);
    static void fileOpen(std::ofstream& stream, const std::string& utf8Path, std::ios_base::openmode mode);
    static void fileOpen(std::fstream& stream, const std::string& utf8Path, std::ios_base::openmode mode);
};
