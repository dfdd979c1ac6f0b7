#pragma once

#include "FenwaSessionBase.h"

#include <vector>

// Decodes the block rows one worker owns from its row buffer into the frame.
class FenwaDecompressorSession : public FenwaSessionBase {
public:
    FenwaDecompressorSession(int32_t width, int32_t height, int64_t rowBytes, _PixelFormat pixelFormat,
                             InterlacedRowInfo* rowInfo, ThreadTimingBreakdown* timing);

    // 1 when every owned row decoded, 0 at the first block the decoder rejects.
    int32_t decodeFrame(uint8_t* out);
    // Bytes consumed, or -1 at the first rejected block.
    int32_t decodeBlockRow(const uint8_t* data, uint8_t* out, const uint8_t* types, int32_t blockRow);

private:
    const uint8_t* dataEnd() const { return m_rowInfo->data.data() + m_rowInfo->data.size(); }
    bool decodeBlock(BitStreamReader& reader, uint8_t type, YUVBlock16x8& block) const;
    // Blocks first to end - 1 of the row, decoded side by side, into pixels.
    void convertBand(uint8_t* row, int32_t first, int32_t end, int32_t blockRow) const;

    // One block row's decoded blocks, so that the colour converter takes
    // every run of changed blocks in one call.
    std::vector<YUVBlock16x8> m_decodedRow;
};
