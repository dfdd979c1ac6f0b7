#pragma once

#include "IInFileStreamWrapper.h"

#include <cstdint>

namespace PLOX {

// Finds where the complete entries of a stream file end, so that a file cut short by a crash
// or still being written is taken without its partial last entry.
class MetaDataFileValidator {
public:
    // The wrapper stands just after the 24-byte header; fileSize is the file's size and
    // fixedEntrySize the header's entry-size field. Throws "Got an entry size of 0".
    static uint64_t calcLastValidPos(IInFileStreamWrapper& stream, uint64_t fileSize, uint32_t fixedEntrySize);
};

} // namespace PLOX
