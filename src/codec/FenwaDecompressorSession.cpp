#include "FenwaDecompressorSession.h"

int32_t FenwaDecompressorSession::decodeFrame(uint8_t* out)
{
    InterlacedRowInfo& info = *m_rowInfo;
    const uint8_t* cursor = info.data.data();
    for (int32_t blockRow = info.firstRow; blockRow < m_blockRows; blockRow += info.rowStep) {
        const int32_t k = blockRow / info.rowStep;
        const int32_t consumed = decodeBlockRow(cursor, out, info.blockTypes.data() + size_t(k) * size_t(m_blocksPerRow),
                                                blockRow);
        if (consumed < 0)
            return 0;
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
    const int32_t h = blockHeight(blockRow);
    const int32_t bytesPerPixel = m_functions.bytesPerPixel;
    uint8_t* row = out + 8 * int64_t(blockRow) * m_rowBytes;
    for (int32_t i = 0; i < m_blocksPerRow; ++i) {
        if (types[i] == 0)
            continue;
        const QvxDCT4x4Settings* settings = types[i] == 1 ? m_settingsHi.get() : m_settingsLo.get();
        YUVBlock16x8 block;
        if (!m_functions.decompressBlock(&reader, settings, block.Y)
            || !m_functions.decompressBlock(&reader, settings, block.U)
            || !m_functions.decompressBlock(&reader, settings, block.V))
            return -1;
        Partial_Decode_YUV(m_functions.decoder, row + int64_t(16) * i * bytesPerPixel, m_rowBytes, &block,
                           blockWidth(i), h, bytesPerPixel);
    }
    return reader.lengthInBytes();
}
