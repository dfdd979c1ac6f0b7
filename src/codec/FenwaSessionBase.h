#pragma once

#include "BlockCoder.h"
#include "BlockFunctionTable.h"
#include "Converters.h"
#include "Codec.h"
#include "InterlacedRowInfo.h"
#include "QvxDCT4x4.h"

#include <memory>

// The kernels one session uses, chosen once for the processor it runs on.
struct BlockFunctions {
    int32_t width = 0, height = 0;
    int32_t bytesPerPixel = 0;
    _PixelFormat pixelFormat{};
    BlockEqualFunction blockEqual = nullptr;
    YUVEncoder encoder = nullptr;
    YUVDecoder decoder = nullptr;
    BlockCompressFunction compressBlock = nullptr;
    BlockDecompressFunction decompressBlock = nullptr;
};

// What compressor and decompressor sessions share: frame geometry, the two
// quantisation settings and the kernel record.
class FenwaSessionBase {
public:
    FenwaSessionBase(int32_t width, int32_t height, int64_t rowBytes, _PixelFormat pixelFormat,
                     InterlacedRowInfo* rowInfo, ThreadTimingBreakdown* timing);
    virtual ~FenwaSessionBase() = default;

    int32_t quantizationHi() const { return m_settingsHi->quantLevel; }
    int32_t quantizationLo() const { return m_settingsLo->quantLevel; }
    // False, with both settings kept, for a level without code tables or
    // when memory runs out.
    bool setQuantizationLevels(int32_t hi, int32_t lo);
    int32_t frameCount() const { return m_frameCount; }

protected:
    // Width and height of block i of block row r; edge blocks are smaller.
    int32_t blockWidth(int32_t i) const;
    int32_t blockHeight(int32_t blockRow) const;

    BlockFunctions m_functions;
    ThreadTimingBreakdown* m_timing;
    InterlacedRowInfo* m_rowInfo;
    SettingsPointer m_settingsHi;
    SettingsPointer m_settingsLo;
    int32_t m_width, m_height;
    int32_t m_blocksPerRow, m_blockRows;
    int32_t m_frameCount = 0;
    int64_t m_rowBytes;
    _PixelFormat m_pixelFormat;
};
