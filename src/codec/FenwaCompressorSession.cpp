/*
 * Encodes a frame as block rows of 16x8 blocks, each row into its own slot of an
 * InterlacedRowInfo. The public calls differ only in where row numbers come from: a fixed step
 * through the frame or a shared RowDealer. For each block the code takes the changed flag,
 * compares pixels if it must, decides a type and, unless that is 0, converts the block to YUV and
 * writes its coefficients. Types and the codeNext flags live in the row info, and codeNext carries
 * a pending block from one frame to the next.
 */
#include "FenwaCompressorSession.h"

#include <algorithm>
#include <cstring>

FenwaCompressorSession::FenwaCompressorSession(int32_t width, int32_t height, int64_t rowBytes,
                                               _PixelFormat pixelFormat, InterlacedRowInfo* rowInfo,
                                               ThreadTimingBreakdown* timing, bool requiresUpcoming)
    : FenwaSessionBase(width, height, rowBytes, pixelFormat, rowInfo, timing)
    , m_requiresUpcoming(requiresUpcoming)
{
}

void FenwaCompressorSession::encodeFrame(const uint8_t* latestFrame, const uint8_t* previousFrame)
{
    // A default DirtyRects has no rectangles, so each block counts as possibly changed and is
    // compared when both frames are there.
    encodeFrame(latestFrame, previousFrame, DirtyRects{});
}

void FenwaCompressorSession::encodeFrame(const uint8_t* latestFrame, const uint8_t* previousFrame,
                                         const DirtyRects& rects)
{
    // The rows are fixed in advance: with firstRow 1, rowStep 4 and 10 block rows this takes 1, 5
    // and 9.
    int32_t next = m_rowInfo->firstRow;
    encodeRows(latestFrame, previousFrame, rects, [&](int32_t& blockRow, InterlacedRowInfo*& owner) {
        blockRow = next;
        next += m_rowInfo->rowStep;
        owner = m_rowInfo;
        return blockRow < m_blockRows;
    });
}

void FenwaCompressorSession::encodeFrame(const uint8_t* latestFrame, const uint8_t* previousFrame,
                                         const DirtyRects& rects, RowDealer& rows)
{
    encodeRows(latestFrame, previousFrame, rects, [&](int32_t& blockRow, InterlacedRowInfo*& owner) {
        if (!rows.take(blockRow))
            return false;
        // A dealt row may belong to another row info than this session's own. Its output must go
        // to that owner, whose codeNext flags hold the row's history.
        owner = &rows.ownerOf(blockRow);
        return true;
    });
}

template <typename TakeRow>
void FenwaCompressorSession::encodeRows(const uint8_t* latestFrame, const uint8_t* previousFrame,
                                        const DirtyRects& rects, TakeRow takeRow)
{
    // Both the slot and the receiver inside it may be null, which leaves the stage untimed. The
    // same test guards endStage, so the calls stay paired.
    if (m_timing && m_timing->breakdown)
        m_timing->breakdown->beginStage(5, m_timing->thread);
    int32_t blockRow = 0;
    InterlacedRowInfo* owner = nullptr;
    while (takeRow(blockRow, owner))
        encodeRowInto(*owner, latestFrame, previousFrame, rects, blockRow);
    if (m_timing && m_timing->breakdown)
        m_timing->breakdown->endStage(5, m_timing->thread);
    ++m_frameCount;
}

void FenwaCompressorSession::encodeRowInto(InterlacedRowInfo& owner, const uint8_t* latestFrame,
                                           const uint8_t* previousFrame, const DirtyRects& rects, int32_t blockRow)
{
    // The row's place within its owner: row 9 with a step of 4 is slot 2. Offset, length, types
    // and codeNext are all found from it, so the rows of one owner may be coded in any order.
    const int32_t k = blockRow / owner.rowStep;
    const size_t at = size_t(k) * size_t(m_blocksPerRow);
    const int32_t offset = owner.slotOffset(k);
    owner.rowOffsets[size_t(k)] = offset;
    owner.rowLengths[size_t(k)] = encodeBlockRow(latestFrame, previousFrame, owner.data.data() + offset,
                                                 owner.blockTypes.data() + at, owner.codeNext.data() + at, rects,
                                                 blockRow);
}

int32_t FenwaCompressorSession::encodeBlockRow(const uint8_t* latestFrame, const uint8_t* previousFrame, uint8_t* out,
                                               uint8_t* types, uint8_t* codeNext, const DirtyRects& rects,
                                               int32_t blockRow)
{
    if (pixelFormatIsPlanar(m_pixelFormat))
        return encodeBlockRowYV12(planesAt(latestFrame, blockRow), planesAt(previousFrame, blockRow), out, types,
                                  codeNext, rects, blockRow);
    // A block row is eight pixel rows high. The product is taken in 64 bits, and a null frame
    // stays null because later steps test the pointer to see whether the frame exists.
    const int64_t offset = 8 * int64_t(blockRow) * m_rowBytes;
    return encodeBlockRowNonPlanar(latestFrame ? latestFrame + offset : nullptr,
                                   previousFrame ? previousFrame + offset : nullptr, out, types, codeNext, rects,
                                   blockRow);
}

// Returns 0 to skip a block, 1 to code it with the Hi settings, 2 with the Lo settings. Without an
// upcoming frame a block is skipped only if a previous frame exists and nothing changed. With one,
// coding runs a frame behind and codeNext remembers what is owed: for a block that changes twice
// and then rests, the calls give 0, 2, 1, 0.
uint8_t FenwaCompressorSession::decideBlockType(bool latestPresent, bool previousPresent, uint8_t mayHaveChanged,
                                                bool same, uint8_t& codeNext) const
{
    if (!m_requiresUpcoming) {
        codeNext = 0;
        return previousPresent && (mayHaveChanged == 0 || same) ? 0 : 1;
    }
    // Read before codeNext is overwritten, since the result depends on the old value.
    const bool wasPending = codeNext != 0;
    if (!latestPresent || mayHaveChanged == 0 || same) {
        codeNext = 0;
        return wasPending ? 1 : 0;
    }
    // The block will change again in the latest frame: code it coarsely now,
    // and once more finely after it settles.
    codeNext = 1;
    return wasPending ? 2 : 0;
}

void FenwaCompressorSession::codeBlock(const YUVBlock16x8& block, uint8_t type, BitStreamWriter& writer) const
{
    // Y, U and V share one writer and one group of settings, so their order here is the order in
    // the stream.
    const QvxDCT4x4Settings* settings = type == 1 ? m_settingsHi.get() : m_settingsLo.get();
    m_functions.compressBlock(block.Y, settings, &writer);
    m_functions.compressBlock(block.U, settings, &writer);
    m_functions.compressBlock(block.V, settings, &writer);
}

int32_t FenwaCompressorSession::encodeBlockRowNonPlanar(const uint8_t* latestRow, const uint8_t* previousRow,
                                                        uint8_t* out, uint8_t* types, uint8_t* codeNext,
                                                        const DirtyRects& rects, int32_t blockRow)
{
    BitStreamWriter writer(out);
    // Without a latest frame the flags are not refreshed. With m_requiresUpcoming they then have
    // no effect, as decideBlockType tests latestPresent first.
    if (latestRow)
        rects.initBlockType16x8(blockRow, types, m_blocksPerRow);
    const int32_t h = blockHeight(blockRow);
    const int32_t bytesPerPixel = m_functions.bytesPerPixel;
    for (int32_t i = 0; i < m_blocksPerRow; ++i) {
        const int32_t w = blockWidth(i);
        const int64_t offset = int64_t(16) * i * bytesPerPixel;
        const uint8_t* latestBlock = latestRow ? latestRow + offset : nullptr;
        const uint8_t* previousBlock = previousRow ? previousRow + offset : nullptr;
        // Pixels are compared only when the answer can matter: both frames are there and the
        // rectangles allow a change.
        const bool needsComparison = latestBlock && previousBlock && types[i] != 0;
        const bool same = needsComparison
            && m_functions.blockEqual(previousBlock, uint64_t(m_rowBytes), latestBlock, uint64_t(m_rowBytes),
                                      uint32_t(w), h);
        const uint8_t type = decideBlockType(latestBlock, previousBlock, types[i], same, codeNext[i]);
        // From here the entry holds the block's type and no longer the changed flag, so the flag
        // must be used before this line.
        types[i] = type;
        if (type == 0)
            continue;
        // With m_requiresUpcoming the frame being coded is the previous one; the latest only tells
        // whether the block is about to change again.
        const uint8_t* source = m_requiresUpcoming ? previousBlock : latestBlock;
        YUVBlock16x8 block;
        Partial_Encode_YUV(m_functions.encoder, source, m_rowBytes, &block, w, h, bytesPerPixel);
        codeBlock(block, type, writer);
    }
    return writer.lengthInBytes();
}

YV12Ptr FenwaCompressorSession::planesAt(const uint8_t* frame, int32_t blockRow) const
{
    YV12Ptr planes;
    // The planes come back as default pointers for a missing frame; the callers test y for this.
    if (!frame)
        return planes;
    const int64_t lumaSize = int64_t(m_width) * m_height;
    const int64_t chromaSize = int64_t(m_width / 2) * (m_height / 2);
    // Chroma follows luma as two quarter-size planes. For 640x480 they start at bytes 307200 and
    // 384000; the swapped format has U first, the other V first.
    const uint8_t* afterLuma = frame + lumaSize;
    const uint8_t* last = afterLuma + chromaSize;
    const bool swapped = m_pixelFormat == kPixelFormatYV12Swapped;
    planes.yStride = m_width;
    planes.uStride = planes.vStride = m_width / 2;
    // One block row is eight luma rows but only four chroma rows, as chroma has half the height.
    planes.y = frame + int64_t(8) * blockRow * planes.yStride;
    planes.u = (swapped ? afterLuma : last) + int64_t(4) * blockRow * planes.uStride;
    planes.v = (swapped ? last : afterLuma) + int64_t(4) * blockRow * planes.vStride;
    return planes;
}

namespace {

bool rowsEqual(const uint8_t* a, const uint8_t* b, int32_t stride, int32_t rows, int32_t bytes)
{
    for (int32_t r = 0; r < rows; ++r)
        if (std::memcmp(a + int64_t(r) * stride, b + int64_t(r) * stride, size_t(bytes)) != 0)
            return false;
    return true;
}

// Full-resolution YUV from 4:2:0 planes; outside the w x h area of an edge
// block its last row and column are repeated. A frame of odd width or height
// has one chroma column or row fewer than its last blocks cover: the last
// one present stands in for it, and a frame with no chroma at all (narrower
// or lower than two pixels) is taken as grey.
void planarBlock(const YV12Ptr& p, int32_t i, int32_t w, int32_t h, int32_t chromaColumns, int32_t chromaRows,
                 YUVBlock16x8& block)
{
    const bool grey = chromaColumns <= 0 || chromaRows <= 0;
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 16; ++c) {
            // Clamping repeats the edge: with w = 10, columns 10 to 15 all read column 9.
            const int32_t sr = std::min(r, h - 1), sc = std::min(c, w - 1);
            block.Y[16 * r + c] = p.y[int64_t(sr) * p.yStride + 16 * i + sc];
            // Two luma columns share one chroma column. In a frame 17 wide there are 8 chroma
            // columns, so block 1 asks for column 8 and gets column 7.
            const int32_t cr = std::min(sr / 2, chromaRows - 1), cc = std::min(8 * i + sc / 2, chromaColumns - 1);
            block.U[16 * r + c] = grey ? 128 : p.u[int64_t(cr) * p.uStride + cc];
            block.V[16 * r + c] = grey ? 128 : p.v[int64_t(cr) * p.vStride + cc];
        }
}
}

int32_t FenwaCompressorSession::encodeBlockRowYV12(const YV12Ptr& latest, const YV12Ptr& previous, uint8_t* out,
                                                   uint8_t* types, uint8_t* codeNext, const DirtyRects& rects,
                                                   int32_t blockRow)
{
    BitStreamWriter writer(out);
    if (latest.y)
        rects.initBlockType16x8(blockRow, types, m_blocksPerRow);
    const int32_t h = blockHeight(blockRow);
    for (int32_t i = 0; i < m_blocksPerRow; ++i) {
        const int32_t w = blockWidth(i);
        bool same = false;
        // A block of odd width or height is not compared and counts as changed whenever its flag
        // is set. Halving rounds down, so with w = 1 no chroma column would be compared, though
        // the block does use one.
        if (latest.y && previous.y && types[i] != 0 && w % 2 == 0 && h % 2 == 0)
            same = rowsEqual(latest.y + 16 * i, previous.y + 16 * i, latest.yStride, h, w)
                && rowsEqual(latest.u + 8 * i, previous.u + 8 * i, latest.uStride, h / 2, w / 2)
                && rowsEqual(latest.v + 8 * i, previous.v + 8 * i, latest.vStride, h / 2, w / 2);
        const uint8_t type = decideBlockType(latest.y, previous.y, types[i], same, codeNext[i]);
        types[i] = type;
        if (type == 0)
            continue;
        YUVBlock16x8 block;
        planarBlock(m_requiresUpcoming ? previous : latest, i, w, h, m_width / 2, m_height / 2 - 4 * blockRow, block);
        codeBlock(block, type, writer);
    }
    return writer.lengthInBytes();
}
