/*
 * Sets up what a session needs before its first frame: the block grid, two quantiser settings and
 * the block kernels for the processor. The constructor asks for the processor class once and
 * passes it to the selectors here and to the pixel format's table row, so these choices agree. The
 * levels can be replaced later, while the grid stays fixed and the size helpers derive edge blocks
 * from it.
 */
#include "FenwaSessionBase.h"

#include <stdexcept>

namespace {

BlockCompressFunction blockCoder(ProcessorClass processor)
{
    switch (processor) {
    case ProcessorClass::SSSE3:
        // AVX2 is a further check inside the SSSE3 class and exists for compression only.
        return has_avx2() ? h261_compress_16x8_block_AVX2 : h261_compress_16x8_block_SSSE3;
    case ProcessorClass::SSE2:
        return h261_compress_16x8_block_SSE2;
    default:
        return h261_compress_16x8_block_C;
    }
}

BlockDecompressFunction blockDecoder(ProcessorClass processor)
{
    switch (processor) {
    case ProcessorClass::SSSE3:
        return h261_decompress_16x8_block_SSSE3;
    case ProcessorClass::SSE2:
        return h261_decompress_16x8_block_SSE2;
    default:
        return h261_decompress_16x8_block_C;
    }
}

SettingsPointer makeSettings(int32_t level)
{
    // Throwing on null keeps the settings pointers non-null, which quantizationHi() and
    // quantizationLo() rely on.
    SettingsPointer settings(createQvxDCT4x4Settings(level));
    if (!settings)
        throw std::bad_alloc();
    return settings;
}

}

FenwaSessionBase::FenwaSessionBase(int32_t width, int32_t height, int64_t rowBytes, _PixelFormat pixelFormat,
                                   InterlacedRowInfo* rowInfo, ThreadTimingBreakdown* timing)
    : m_timing(timing)
    , m_rowInfo(rowInfo)
    , m_settingsHi(makeSettings(3))
    , m_settingsLo(makeSettings(7))
    , m_width(width)
    , m_height(height)
    , m_blocksPerRow((width + 15) / 16)
    , m_blockRows((height + 7) / 8)
    , m_rowBytes(rowBytes)
    , m_pixelFormat(pixelFormat)
{
    m_functions.width = width;
    m_functions.height = height;
    m_functions.pixelFormat = pixelFormat;
    const ProcessorClass processor = currentProcessorClass();
    m_functions.compressBlock = blockCoder(processor);
    m_functions.decompressBlock = blockDecoder(processor);
    // For a format without a row the converters stay null and bytesPerPixel stays 0.
    if (const BlockFunctionRow* row = findBlockFunctionRow(pixelFormat)) {
        m_functions.bytesPerPixel = pixelFormatBytesPerPixel(pixelFormat);
        m_functions.blockEqual = row->blockEqual;
        m_functions.encoder = row->encoder(processor);
        m_functions.decoder = row->decoder(processor);
    }
}

bool FenwaSessionBase::setQuantizationLevels(int32_t hi, int32_t lo)
{
    // Both new settings are built before either is stored, so a failure of the second cannot leave
    // a mixed pair. An unchanged level is not rebuilt.
    SettingsPointer newHi(hi != quantizationHi() ? createQvxDCT4x4Settings(hi) : nullptr);
    SettingsPointer newLo(lo != quantizationLo() ? createQvxDCT4x4Settings(lo) : nullptr);
    if ((hi != quantizationHi() && !newHi) || (lo != quantizationLo() && !newLo))
        return false;
    if (newHi)
        m_settingsHi = std::move(newHi);
    if (newLo)
        m_settingsLo = std::move(newLo);
    return true;
}

int32_t FenwaSessionBase::blockWidth(int32_t i) const
{
    // A width of 37 gives three blocks, the last 5 wide; a width of 32 leaves no remainder, so its
    // last block keeps 16.
    return i == m_blocksPerRow - 1 && m_width % 16 != 0 ? m_width % 16 : 16;
}

int32_t FenwaSessionBase::blockHeight(int32_t blockRow) const
{
    return blockRow == m_blockRows - 1 && m_height % 8 != 0 ? m_height % 8 : 8;
}
