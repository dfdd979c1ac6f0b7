#pragma once

#include "FenwaSessionBase.h"

// Decodes the block rows one worker owns from its row buffer into the frame.
class FenwaDecompressorSession : public FenwaSessionBase {
public:
    using FenwaSessionBase::FenwaSessionBase;

    // 1 when every owned row decoded, 0 at the first block the decoder rejects.
    int32_t decodeFrame(uint8_t* out);
    // Bytes consumed, or -1 at the first rejected block.
    int32_t decodeBlockRow(const uint8_t* data, uint8_t* out, const uint8_t* types, int32_t blockRow);

private:
    const uint8_t* dataEnd() const { return m_rowInfo->data.data() + m_rowInfo->data.size(); }
};
