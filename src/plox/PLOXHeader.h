#pragma once

#include "CreatorAttributes.h"

#include <cstdint>

namespace PLOX {

// The 64-byte file header: a little-endian version followed by the creator.
struct PLOXHeader {
    static constexpr std::uint64_t kCurrentVersion = 1;
    static constexpr std::size_t kStoredSize = 64;

    std::uint64_t version = kCurrentVersion;
    CreatorAttributes creator;

    void toBytes(unsigned char* bytes) const;
    static PLOXHeader fromBytes(const unsigned char* bytes);
};

} // namespace PLOX
