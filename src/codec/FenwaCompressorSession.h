#pragma once

#include "FenwaSessionBase.h"
#include "RowDealer.h"

// The planes of one planar frame positioned at a block row.
struct YV12Ptr {
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int32_t yStride = 0, uStride = 0, vStride = 0;
};

// Codes the block rows one worker owns into its row buffer.
class FenwaCompressorSession : public FenwaSessionBase {
public:
    FenwaCompressorSession(int32_t width, int32_t height, int64_t rowBytes, _PixelFormat pixelFormat,
                           InterlacedRowInfo* rowInfo, ThreadTimingBreakdown* timing, bool requiresUpcoming);

    void encodeFrame(const uint8_t* latestFrame, const uint8_t* previousFrame, const DirtyRects& rects);
    // The same for the rows the dealer hands this worker, whichever buffer
    // owns them.
    void encodeFrame(const uint8_t* latestFrame, const uint8_t* previousFrame, const DirtyRects& rects,
                     RowDealer& rows);
    void encodeFrame(const uint8_t* latestFrame, const uint8_t* previousFrame);
    int32_t encodeBlockRow(const uint8_t* latestFrame, const uint8_t* previousFrame, uint8_t* out, uint8_t* types,
                           uint8_t* codeNext, const DirtyRects& rects, int32_t blockRow);
    int32_t encodeBlockRowNonPlanar(const uint8_t* latestRow, const uint8_t* previousRow, uint8_t* out,
                                    uint8_t* types, uint8_t* codeNext, const DirtyRects& rects, int32_t blockRow);
    int32_t encodeBlockRowYV12(const YV12Ptr& latest, const YV12Ptr& previous, uint8_t* out, uint8_t* types,
                               uint8_t* codeNext, const DirtyRects& rects, int32_t blockRow);

private:
    // Codes the rows takeRow(blockRow, owner) yields until it returns false.
    template <typename TakeRow>
    void encodeRows(const uint8_t* latestFrame, const uint8_t* previousFrame, const DirtyRects& rects,
                    TakeRow takeRow);
    // Codes one block row into its slot of the buffer that owns it.
    void encodeRowInto(InterlacedRowInfo& owner, const uint8_t* latestFrame, const uint8_t* previousFrame,
                       const DirtyRects& rects, int32_t blockRow);
    // The block's type and its new look-ahead flag, from the rules of the mode.
    uint8_t decideBlockType(bool latestPresent, bool previousPresent, uint8_t mayHaveChanged, bool same,
                            uint8_t& codeNext) const;
    void codeBlock(const YUVBlock16x8& block, uint8_t type, BitStreamWriter& writer) const;
    YV12Ptr planesAt(const uint8_t* frame, int32_t blockRow) const;

    bool m_requiresUpcoming;
};
