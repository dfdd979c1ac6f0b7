/*
 * Maps a pixel format to its row of block functions, then picks the converter that suits the
 * processor. A caller finds the row first, then asks it for an encoder or decoder; both steps can
 * give null, for an unlisted format or for a direction the format lacks.
 */
#include "BlockFunctionTable.h"

#include "Converters.h"

// Cells are filled by position, so their order must match the fields of BlockFunctionRow. Where a
// format has no separate SSSE3 converter its SSE2 one is repeated, because encoder() and decoder()
// return the cell as it is and do not fall back to a slower column.
const BlockFunctionRow blockFunctionTable[7] = {
    {kPixelFormatRGBA, qvx_block_equal_16x8_32bpp_partial,
     RGBAtoYUV16x8_AVX2, RGBAtoYUV16x8_SSE2, RGBAtoYUV16x8_SSE2, RGBAtoYUV16x8,
     YUVtoRGBA16x8_AVX2, YUVtoRGBA16x8_SSE2, YUVtoRGBA16x8_SSE2, YUVtoRGBA16x8},
    {kPixelFormatBGRA, qvx_block_equal_16x8_32bpp_partial,
     BGRAtoYUV16x8_AVX2, BGRAtoYUV16x8_SSE2, BGRAtoYUV16x8_SSE2, BGRAtoYUV16x8,
     YUVtoBGRA16x8_AVX2, YUVtoBGRA16x8_SSE2, YUVtoBGRA16x8_SSE2, YUVtoBGRA16x8},
    {kPixelFormatARGB, qvx_block_equal_16x8_32bpp_partial,
     nullptr, nullptr, nullptr, nullptr,
     YUVtoARGB16x8_AVX2, YUVtoARGB16x8_SSE2, YUVtoARGB16x8_SSE2, YUVtoARGB16x8},
    {kPixelFormatRGB, qvx_block_equal_16x8_24bpp_partial,
     RGBtoYUV16x8_AVX2, RGBtoYUV16x8_SSSE3, RGBtoYUV16x8_SSE2, RGBtoYUV16x8,
     YUVtoRGB16x8_AVX2, YUVtoRGB16x8_SSSE3, YUVtoRGB16x8_SSE2, YUVtoRGB16x8},
    {kPixelFormatBGR, qvx_block_equal_16x8_24bpp_partial,
     BGRtoYUV16x8_AVX2, BGRtoYUV16x8_SSSE3, BGRtoYUV16x8_SSE2, BGRtoYUV16x8,
     YUVtoBGR16x8_AVX2, YUVtoBGR16x8_SSSE3, YUVtoBGR16x8_SSE2, YUVtoBGR16x8},
    {kPixelFormatRGB565, qvx_block_equal_16x8_16bpp_partial,
     RGB565toYUV16x8_AVX2, RGB565toYUV16x8_SSE2, RGB565toYUV16x8_SSE2, RGB565toYUV16x8,
     nullptr, nullptr, nullptr, nullptr},
    {kPixelFormatBGR555, qvx_block_equal_16x8_16bpp_partial,
     BGR555toYUV16x8_AVX2, BGR555toYUV16x8_SSE2, BGR555toYUV16x8_SSE2, BGR555toYUV16x8,
     nullptr, nullptr, nullptr, nullptr},
};

YUVEncoder BlockFunctionRow::encoder(ProcessorClass processor) const
{
    switch (processor) {
    case ProcessorClass::SSSE3:
        // AVX2 is no case of its own here: it is asked for only once the class is already SSSE3.
        return has_avx2() ? encoderAVX2 : encoderSSSE3;
    case ProcessorClass::SSE2:
        return encoderSSE2;
    default:
        return encoderPlain;
    }
}

YUVDecoder BlockFunctionRow::decoder(ProcessorClass processor) const
{
    switch (processor) {
    case ProcessorClass::SSSE3:
        return has_avx2() ? decoderAVX2 : decoderSSSE3;
    case ProcessorClass::SSE2:
        return decoderSSE2;
    default:
        return decoderPlain;
    }
}

const BlockFunctionRow* findBlockFunctionRow(_PixelFormat format)
{
    if (pixelFormatIsPlanar(format))
        return nullptr;
    for (const BlockFunctionRow& row : blockFunctionTable)
        if (row.format == format)
            return &row;
    return nullptr;
}
