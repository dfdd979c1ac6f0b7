/*
 * Turns one worker's share of a sample back into pixels. decodeFrame walks the owned block rows in
 * order, decodeBlockRow reads a row's coded blocks into m_decodedRow, and convertBand writes runs
 * of them into the picture. The row buffer must already hold the block types and the packed row
 * data, and the quantization levels must be set.
 */
#include "FenwaDecompressorSession.h"

#include <algorithm>

FenwaDecompressorSession::FenwaDecompressorSession(int32_t width, int32_t height, int64_t rowBytes,
                                                   _PixelFormat pixelFormat, InterlacedRowInfo* rowInfo,
                                                   ThreadTimingBreakdown* timing)
    : FenwaSessionBase(width, height, rowBytes, pixelFormat, rowInfo, timing)
    , m_decodedRow(size_t(m_blocksPerRow))
{
}

int32_t FenwaDecompressorSession::decodeFrame(uint8_t* out)
{
    InterlacedRowInfo& info = *m_rowInfo;
    const uint8_t* cursor = info.data.data();
    for (int32_t blockRow = info.firstRow; blockRow < m_blockRows; blockRow += info.rowStep) {
        // The buffer counts only its own rows: with rowStep 4, block row 9 has its types at k = 9
        // / 4 = 2.
        const int32_t k = blockRow / info.rowStep;
        const int32_t consumed = decodeBlockRow(cursor, out, info.blockTypes.data() + size_t(k) * size_t(m_blocksPerRow),
                                                blockRow);
        if (consumed < 0)
            return 0;
        // Rows lie back to back without lengths, so the next one starts where this reader stopped.
        cursor += consumed;
    }
    ++m_frameCount;
    return 1;
}

int32_t FenwaDecompressorSession::decodeBlockRow(const uint8_t* data, uint8_t* out, const uint8_t* types,
                                                 int32_t blockRow)
{
    // The reader never looks past the row buffer, whatever the data claim.
    BitStreamReader reader(data, dataEnd());
    uint8_t* row = out + 8 * int64_t(blockRow) * m_rowBytes;
    int32_t bandStart = 0;
    for (int32_t i = 0; i < m_blocksPerRow; ++i) {
        // Type 0 leaves the picture's old pixels in place and closes the band. Types 1 2 0 1
        // convert blocks 0 and 1 here and block 3 after the loop.
        if (types[i] == 0) {
            convertBand(row, bandStart, i, blockRow);
            bandStart = i + 1;
        } else if (!decodeBlock(reader, types[i], m_decodedRow[size_t(i)])) {
            // The blocks decoded before the rejected one still reach the picture.
            convertBand(row, bandStart, i, blockRow);
            return -1;
        }
    }
    convertBand(row, bandStart, m_blocksPerRow, blockRow);
    return reader.lengthInBytes();
}

bool FenwaDecompressorSession::decodeBlock(BitStreamReader& reader, uint8_t type, YUVBlock16x8& block) const
{
    // The planes share one bit stream, so they must be read in the order Y, U, V.
    const QvxDCT4x4Settings* settings = type == 1 ? m_settingsHi.get() : m_settingsLo.get();
    return m_functions.decompressBlock(&reader, settings, block.Y)
        && m_functions.decompressBlock(&reader, settings, block.U)
        && m_functions.decompressBlock(&reader, settings, block.V);
}

void FenwaDecompressorSession::convertBand(uint8_t* row, int32_t first, int32_t end, int32_t blockRow) const
{
    const int32_t bytesPerPixel = m_functions.bytesPerPixel;
    const int32_t h = blockHeight(blockRow);
    // Blocks the frame's right or bottom edge cuts go one by one through a
    // scratch block.
    const int32_t wholeEnd = h == 8 ? std::clamp(m_width / 16, first, end) : first;
    // A row 37 pixels wide has 37 / 16 = 2 whole blocks, so only block 2, 5 pixels wide, takes the
    // scratch path.
    if (wholeEnd > first)
        m_functions.decoder(row + int64_t(16) * first * bytesPerPixel, m_rowBytes, &m_decodedRow[size_t(first)],
                            wholeEnd - first);
    for (int32_t i = wholeEnd; i < end; ++i)
        Partial_Decode_YUV(m_functions.decoder, row + int64_t(16) * i * bytesPerPixel, m_rowBytes,
                           &m_decodedRow[size_t(i)], blockWidth(i), h, bytesPerPixel);
}
