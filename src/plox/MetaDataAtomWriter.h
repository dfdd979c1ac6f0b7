#pragma once

#include <string>
#include <vector>

namespace PLOX {

// Packs stream files into one "QVXM" atom appended to a closed MP4 file: a 64-bit-size atom
// holding one 64-bit-size "DATA" child per stream with the stream's complete entries.
class MetaDataAtomWriter {
public:
    // Stream files that cannot be opened, have no header or are corrupt are left out with a
    // line on standard output. Throws when the movie cannot be opened or written.
    static void appendMetaDataFiles(const std::string& moviePath, const std::vector<std::string>& streamPaths);
};

} // namespace PLOX
