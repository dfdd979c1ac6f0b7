#pragma once

#include <cstdint>

// Byte-block coders of the codec's toolbox.
class GeneralPurposeCompressor {
public:
    virtual int32_t compress(const uint8_t* in, int32_t inLength, uint8_t* out, int32_t outCapacity) = 0;
    virtual int32_t decompress(const uint8_t* in, int32_t inLength, uint8_t* out, int32_t outCapacity) = 0;

protected:
    ~GeneralPurposeCompressor() = default;
};

// Run bytes of the block-type map: type * 64 + run, runs of 1 to 63.
class BlockHeaderCompressor : public GeneralPurposeCompressor {
public:
    int32_t compress(const uint8_t* types, int32_t count, uint8_t* out, int32_t outCapacity) override;
    int32_t decompress(const uint8_t* runs, int32_t runBytes, uint8_t* out, int32_t outCapacity) override;
    // outCapacity when the runs fill out exactly, -1 otherwise; never writes past it.
    int32_t decompressSafe(const uint8_t* runs, int32_t runBytes, uint8_t* out, int32_t outCapacity);
};

// The map as framed in a compressed frame: a 32-bit count N, then N run bytes.
int32_t compressBlockHeader(uint8_t* out, const uint8_t* types, int32_t count);
int32_t decompressBlockHeader(const uint8_t* in, uint8_t* out);
int32_t decompressBlockHeaderSafe(const uint8_t* in, int32_t maxBytes, uint8_t* out, int32_t outCount);
