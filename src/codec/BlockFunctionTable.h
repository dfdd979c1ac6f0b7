#pragma once

#include "BlockCompare.h"
#include "PixelFormat.h"
#include "ProcessorFeatures.h"
#include "YUVBlock16x8.h"

// Per pixel format: the block comparison and the colour converters of each
// processor class. An empty cell means the codec has no such converter. The
// SSSE3 class takes the AVX2 converters where the processor has AVX2.
struct BlockFunctionRow {
    _PixelFormat format;
    BlockEqualFunction blockEqual;
    YUVEncoder encoderAVX2, encoderSSSE3, encoderSSE2, encoderPlain;
    YUVDecoder decoderAVX2, decoderSSSE3, decoderSSE2, decoderPlain;

    YUVEncoder encoder(ProcessorClass processor) const;
    YUVDecoder decoder(ProcessorClass processor) const;
};

extern const BlockFunctionRow blockFunctionTable[7];

// The first row for the format, or null (planar formats have no row).
const BlockFunctionRow* findBlockFunctionRow(_PixelFormat format);
