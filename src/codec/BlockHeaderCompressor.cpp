/*
 * Packs the map of block types into run bytes and unpacks it again, with the type in the top two
 * bits and the run length in the low six. The framing functions put a 32-bit count of run bytes in
 * front and return the whole size, so a caller can step past the map.
 */
#include "BlockHeaderCompressor.h"

#include "ByteOrder.h"

#include <cstring>

int32_t BlockHeaderCompressor::compress(const uint8_t* types, int32_t count, uint8_t* out, int32_t)
{
    int32_t written = 0;
    for (int32_t i = 0; i < count;) {
        const uint8_t type = types[i];
        int32_t run = 1;
        // Six bits hold at most 63, so a longer run is split: 70 blocks of type 1 become 64 + 63 =
        // 127 and 64 + 7 = 71.
        while (run < 63 && i + run < count && types[i + run] == type)
            ++run;
        out[written++] = uint8_t(type * 64 + run);
        i += run;
    }
    return written;
}

int32_t BlockHeaderCompressor::decompress(const uint8_t* runs, int32_t runBytes, uint8_t* out, int32_t)
{
    int32_t written = 0;
    for (int32_t i = 0; i < runBytes; ++i) {
        const int32_t run = runs[i] & 63;
        std::memset(out + written, runs[i] >> 6, size_t(run));
        written += run;
    }
    return written;
}

int32_t BlockHeaderCompressor::decompressSafe(const uint8_t* runs, int32_t runBytes, uint8_t* out, int32_t outCapacity)
{
    int32_t written = 0;
    for (int32_t i = 0; i < runBytes; ++i) {
        const int32_t run = runs[i] & 63;
        // Comparing with the room left, before the memset, keeps the write inside the output.
        if (run > outCapacity - written)
            return -1;
        std::memset(out + written, runs[i] >> 6, size_t(run));
        written += run;
    }
    return written == outCapacity ? outCapacity : -1;
}

int32_t compressBlockHeader(uint8_t* out, const uint8_t* types, int32_t count)
{
    const int32_t runBytes = BlockHeaderCompressor().compress(types, count, out + 4, 0);
    writeLE32(out, uint32_t(runBytes));
    return 4 + runBytes;
}

int32_t decompressBlockHeader(const uint8_t* in, uint8_t* out)
{
    const auto runBytes = int32_t(readLE32(in));
    BlockHeaderCompressor().decompress(in + 4, runBytes, out, 0);
    return 4 + runBytes;
}

int32_t decompressBlockHeaderSafe(const uint8_t* in, int32_t maxBytes, uint8_t* out, int32_t outCount)
{
    const uint32_t runBytes = readLE32(in);
    // The comparison is unsigned, so a count of 2^31 or more is not mistaken for a negative
    // length.
    if (runBytes > uint32_t(maxBytes))
        return -1;
    if (BlockHeaderCompressor().decompressSafe(in + 4, int32_t(runBytes), out, outCount) < 0)
        return -1;
    return 4 + int32_t(runBytes);
}
