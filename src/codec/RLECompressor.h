#pragma once

#include "BlockHeaderCompressor.h"

#include <cstdint>

// A byte not followed by an equal one stands for itself; a run of 2 to 257
// equal bytes v is v, v, run - 2.
class RLECompressor : public GeneralPurposeCompressor {
public:
    int32_t compress(const uint8_t* in, int32_t length, uint8_t* out, int32_t outCapacity) override;
    int32_t decompress(const uint8_t* in, int32_t codedLength, uint8_t* out, int32_t outCapacity) override;
};

// A two-dimensional byte array to be run-length coded.
struct BlockDataHeader {
    uint8_t* data;
    int32_t width;
    int32_t height;
};

// Framed form: a 32-bit count of coded bytes, then the coded bytes.
int32_t rleCompressBuffer(uint8_t* out, const uint8_t* in, int32_t length);
int32_t rleDecompressBuffer(const uint8_t* in, uint8_t* out, int32_t outCapacity);
int32_t rleCompressBlockDataHeader(uint8_t* out, const BlockDataHeader& header);
int32_t rleDecompressBlockDataHeader(const uint8_t* in, const BlockDataHeader& header);
