/*
 * Splits a frame into rows of 16x8 blocks, has four workers code or decode them, and moves the
 * result between their row buffers and one sample. An init must succeed first: it sizes the
 * buffers and fills m_blockTypeMap, which is empty as long as the codec is not ready. When
 * compressing, the sessions fill the row buffers and assembleFrame joins header, block map and row
 * records. When decompressing, the header is checked, distributeRows deals out the records and the
 * sessions write the pixels. Both directions share the row buffers and the map, so their calls
 * must not overlap.
 */
#include "FenwaH263.h"

#include "BlockHeaderCompressor.h"
#include "ByteOrder.h"
#include "ErrorImages.h"
#include "HuffmanCodec.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace {

constexpr uint8_t kVersion = 1;

bool levelHasCodeTables(int32_t level)
{
    return level >= kLowestCodedLevel && level <= kHighestCodedLevel;
}

// The output buffer and the row buffers of a frame, in 64 bits; their
// lengths and offsets are kept in 32 bits.
int64_t encodeBufferSize(int64_t width, int64_t height)
{
    // For 17x9 this is (2 * 404 + 4) * 2 + 5032 = 6656; the 4 in each block row leaves room for
    // its length word.
    return (((width + 15) / 16) * 404 + 4) * ((height + 7) / 8) + 5032;
}

int64_t rowBufferSize(int64_t width, int64_t height)
{
    // The largest of the four buffers holds a quarter of the block rows, rounded up: 5 block rows
    // give (5 + 3) / 4 = 2.
    const int64_t rows = ((height + 7) / 8 + 3) / 4;
    const int64_t slack = InterlacedRowInfo::kTransientSlack;
    return rows * (InterlacedRowInfo::kBytesPerBlock * ((width + 15) / 16) + slack) + slack;
}

bool frameSizeFits(int32_t width, int32_t height)
{
    return width > 0 && height > 0 && encodeBufferSize(width, height) <= INT32_MAX
        && rowBufferSize(width, height) <= INT32_MAX;
}

}

FenwaH263::FenwaH263(int32_t quantizationHi, int32_t quantizationLo, bool requiresUpcomingFrame)
    : m_quantizationHi(quantizationHi)
    , m_quantizationLo(quantizationLo)
    , m_requiresUpcoming(requiresUpcomingFrame)
{
}

FenwaH263::~FenwaH263()
{
    Clear();
}

void FenwaH263::Clear()
{
    // Compressing and decompressing return early on an empty map, so they never reach the sessions
    // that are reset here.
    m_blockTypeMap.clear();
    for (auto& session : m_compressorSessions)
        session.reset();
    for (auto& session : m_decompressorSessions)
        session.reset();
}

int32_t FenwaH263::init(int32_t width, int32_t height, int64_t rowBytes, uint32_t pixelFormat)
{
    // The old state goes before the checks, so that a refused init does not leave the codec
    // working at its former size.
    Clear();
    m_width = m_height = 0;
    // Only levels with code tables can be coded, and only sizes whose
    // buffers the 32-bit lengths can describe.
    if (!levelHasCodeTables(m_quantizationHi) || !levelHasCodeTables(m_quantizationLo)
        || !frameSizeFits(width, height))
        return kInitRefused;
    try {
        setUpFrame(width, height, rowBytes, _PixelFormat(pixelFormat));
    } catch (const std::bad_alloc&) {
        // Setup may have stopped halfway, with some sessions built and others still null.
        Clear();
        m_width = m_height = 0;
        return kInitRefused;
    }
    return 0;
}

void FenwaH263::setUpFrame(int32_t width, int32_t height, int64_t rowBytes, _PixelFormat pixelFormat)
{
    m_width = width;
    m_height = height;
    m_rowBytes = rowBytes;
    m_pixelFormat = pixelFormat;
    m_forceKeyframe = false;
    const int32_t bx = blocksPerRow(), by = blockRows();
    m_rowSet.blockRows = by;
    m_rowSet.rowCapacity = InterlacedRowInfo::kBytesPerBlock * bx;
    for (int32_t i = 0; i < 4; ++i) {
        InterlacedRowInfo* info = &m_rowSet.rowInfos[size_t(i)];
        // Buffer i owns block rows i, i + 4, i + 8 and so on, so block row j is found in buffer j
        // % 4 at position j / 4. Both sessions with index i work on this same buffer.
        info->setUp(by, bx, i, 4);
        m_decompressorSessions[size_t(i)] = std::make_unique<FenwaDecompressorSession>(
            width, height, rowBytes, m_pixelFormat, info, timingBreakdownDecodeForThread(i));
        m_compressorSessions[size_t(i)] = std::make_unique<FenwaCompressorSession>(
            width, height, rowBytes, m_pixelFormat, info, timingBreakdownEncodeForThread(i), m_requiresUpcoming);
        if (!m_compressorSessions[size_t(i)]->setQuantizationLevels(m_quantizationHi, m_quantizationLo))
            throw std::bad_alloc();  // the levels were checked: only memory can be missing
    }
    // Last: a map means the codec is ready.
    m_blockTypeMap.assign(size_t(3) * size_t(bx) * size_t(by), 0);
}

std::string FenwaH263::name() const
{
    char text[64];
    std::snprintf(text, sizeof text, "FenwaH261(Q=%d,%d)", m_quantizationHi, m_quantizationLo);
    return text;
}

bool FenwaH263::canCompress(uint32_t pixelFormat)
{
    // The two directions are asked separately because a format may support just one: ARGB can be
    // decoded but not coded.
    const BlockFunctionRow* row = findBlockFunctionRow(_PixelFormat(pixelFormat));
    return row && row->blockEqual && row->encoder(currentProcessorClass());
}

bool FenwaH263::canDecompress(uint32_t pixelFormat)
{
    const BlockFunctionRow* row = findBlockFunctionRow(_PixelFormat(pixelFormat));
    return row && row->blockEqual && row->decoder(currentProcessorClass());
}

int32_t FenwaH263::requiredEncodeBufferSize(int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        return 0;
    const int64_t size = encodeBufferSize(width, height);
    return size <= INT32_MAX ? int32_t(size) : 0;
}

int32_t FenwaH263::compressFrame(const uint8_t* latestFrame, uint64_t frameSize, const uint8_t* previousFrame,
                                 uint8_t* out, uint64_t outSize)
{
    return compressFrame(DirtyRects{}, latestFrame, frameSize, previousFrame, out, outSize);
}

// out must have room for requiredEncodeBufferSize bytes at the frame size given to init.
int32_t FenwaH263::compressFrame(const DirtyRects& rects, const uint8_t* latestFrame, uint64_t,
                                 const uint8_t* previousFrame, uint8_t* out, uint64_t)
{
    if (!canCompress(m_pixelFormat) || m_blockTypeMap.empty() || !levelHasCodeTables(m_quantizationHi)
        || !levelHasCodeTables(m_quantizationLo))
        return 0;
    // The first byte stays 0 until assembleFrame finds a row with data; a return of 1 therefore
    // yields the one-byte sample of an unchanged frame.
    out[0] = 0;
    out[1] = uint8_t(m_quantizationHi);
    out[2] = uint8_t(m_quantizationLo);
    // Nothing to code: the frame to code is missing.
    if ((m_requiresUpcoming && !previousFrame) || (!m_requiresUpcoming && !latestFrame))
        return 1;
    // init builds new sessions, so the first frame after it is a key frame without being forced.
    const bool keyframe = m_forceKeyframe || m_compressorSessions[0]->frameCount() == 0;
    m_forceKeyframe = false;
    out[3] = keyframe ? 1 : 0;
    // With nothing to compare against, all blocks count as changed. In look-ahead mode
    // previousFrame is the frame being coded and has to stay.
    if (keyframe && !m_requiresUpcoming)
        previousFrame = nullptr;

    std::array<DirtyRects, 4> rectsCopies{rects, rects, rects, rects};
    // The dealer decides which worker codes a row, but the row still lands in the buffer that owns
    // it. Decoding has no dealer: session i reads buffer i.
    RowDealer rows(m_rowSet.rowInfos, blockRows());
    auto encode = [&](int i) {
        m_compressorSessions[size_t(i)]->encodeFrame(latestFrame, previousFrame, rectsCopies[size_t(i)], rows);
    };
    if (!m_workers.run(encode)) {
        // Some rows are missing and the look-ahead flags are half updated:
        // no sample, and the next frame codes every block again.
        forceNextFrameToBeAKeyframe();
        return 0;
    }
    return assembleFrame(out);
}

int32_t FenwaH263::assembleFrame(uint8_t* out)
{
    if (m_encodeBreakdown)
        m_encodeBreakdown->beginStage(4, -1);
    const int32_t bx = blocksPerRow(), by = blockRows();
    // Puts the four type lists back into picture order: with 3 blocks per row, block row 6 comes
    // from buffer 2, position 1, and goes to map offset 18.
    for (int32_t j = 0; j < by; ++j) {
        const InterlacedRowInfo& info = m_rowSet.rowInfos[size_t(j % 4)];
        std::memcpy(m_blockTypeMap.data() + size_t(j) * size_t(bx), info.blockTypes.data() + size_t(j / 4) * size_t(bx),
                    size_t(bx));
    }
    uint8_t* cursor = out + 4 + compressBlockHeader(out + 4, m_blockTypeMap.data(), bx * by);
    int64_t total = 0;
    for (int32_t j = 0; j < by; ++j) {
        const InterlacedRowInfo& info = m_rowSet.rowInfos[size_t(j % 4)];
        const int32_t length = info.rowLengths[size_t(j / 4)];
        // An empty row is the single byte 1. Other rows start with twice their length, an even
        // number, so the lowest bit tells the two apart: 4 bytes of data are announced as 08 00 00
        // 00.
        if (length == 0) {
            *cursor++ = 0x01;
            continue;
        }
        writeLE32(cursor, uint32_t(2 * length));
        cursor += 4;
        cursor += info.CopyRowTo(cursor, j / 4);
        total += length;
    }
    if (m_encodeBreakdown)
        m_encodeBreakdown->endStage(4, -1);
    // The map and the row marks already written are dropped, as only the leading 0 byte is
    // returned.
    if (total == 0)
        return 1;
    out[0] = kVersion;
    return int32_t(cursor - out);
}

bool FenwaH263::distributeRows(const uint8_t* records, const uint8_t* end)
{
    // Rows are packed without gaps in each buffer, because the decoder walks them with a single
    // cursor.
    std::array<int64_t, 4> offsets{};
    for (int32_t j = 0; j < blockRows(); ++j) {
        if (records >= end)
            return false;
        InterlacedRowInfo& info = m_rowSet.rowInfos[size_t(j % 4)];
        int64_t length = 0;
        if (*records & 1) {
            ++records;
        } else {
            if (end - records < 4)
                return false;
            const uint32_t word = readLE32(records);
            // Undoes the doubling: 08 00 00 00 gives 4. A word with its top bit set turns negative
            // here and is refused below, before the length is used.
            length = int32_t(word) / 2;
            records += 4;
            if (word >= 0x80000000u || length > end - records)
                return false;
        }
        int64_t& offset = offsets[size_t(j % 4)];
        // The record lies within the sample; this asks whether it also fits behind the rows
        // already in the buffer.
        if (!info.fits(offset, length))
            return false;
        info.Copy(records, int32_t(offset), int32_t(length), j / 4);
        records += length;
        offset += length;
    }
    return true;
}

int32_t FenwaH263::tryDecompressFrame(const uint8_t* in, uint64_t inSize, uint8_t* out, uint64_t)
{
    // A sample of one byte, whatever its value, means no change: the picture stays and the result
    // is 0.
    if (!canDecompress(m_pixelFormat) || m_blockTypeMap.empty() || inSize <= 1)
        return 0;
    // 0 and values above 8 count as corrupt data, 2 to 8 as a version this codec does not decode.
    if (in[0] == 0 || in[0] > 8)
        return 1;
    if (in[0] != kVersion)
        return 2;
    // The four header bytes and the map's four-byte count word are read next.
    if (inSize < 8)
        return 1;
    const int32_t hi = in[1], lo = in[2];
    // Only levels with code tables can be decoded.
    if (!levelHasCodeTables(hi) || !levelHasCodeTables(lo))
        return 1;
    const int32_t bx = blocksPerRow(), by = blockRows();
    // The map's count word must lie inside the sample, its runs too.
    const uint64_t mapBytes = readLE32(in + 4);
    if (mapBytes > inSize - 8)
        return 1;
    const int32_t header = decompressBlockHeaderSafe(in + 4, 2 * bx * by, m_blockTypeMap.data(), bx * by);
    if (header < 0)
        return 1;
    for (int32_t j = 0; j < by; ++j)
        std::memcpy(m_rowSet.rowInfos[size_t(j % 4)].blockTypes.data() + size_t(j / 4) * size_t(bx),
                    m_blockTypeMap.data() + size_t(j) * size_t(bx), size_t(bx));
    if (!distributeRows(in + 4 + header, in + inSize))
        return 1;

    std::array<uint8_t, 4> ok{};
    auto decode = [&](int i) {
        FenwaDecompressorSession& session = *m_decompressorSessions[size_t(i)];
        // The levels come from the sample, so a codec can decode frames coded with levels other
        // than its own. Each worker writes only its own entry of ok.
        ok[size_t(i)] = uint8_t(session.setQuantizationLevels(hi, lo) && session.decodeFrame(out));
    };
    if (!m_workers.run(decode))
        return 1;
    // One rejected block fails the frame, although other rows may already be in the picture.
    for (uint8_t result : ok)
        if (!result)
            return 1;
    return 0;
}

void FenwaH263::decompressFrame(const uint8_t* in, uint64_t inSize, uint8_t* out, uint64_t outSize)
{
    const int32_t result = tryDecompressFrame(in, inSize, out, outSize);
    if (result != 0)
        drawErrorMessage(out, result);
}

void FenwaH263::drawErrorMessage(uint8_t* out, int32_t kind) const
{
    const uint32_t* image = kind == 1 ? corruptDataMsg : kind == 2 ? badVersionMsg : nullptr;
    const int32_t bytesPerPixel = pixelFormatBytesPerPixel(m_pixelFormat);
    if (!image || bytesPerPixel == 0)
        return;
    for (int32_t r = 0; r < kErrorImageHeight && r < m_height; ++r)
        for (int32_t c = 0; c < kErrorImageWidth && c < m_width; ++c) {
            // The image is packed row by row without padding, lowest bit first: bit 37 is bit 5 of
            // word 1.
            const int32_t bit = r * kErrorImageWidth + c;
            const bool lit = image[bit / 32] >> (bit % 32) & 1;
            std::memset(out + r * m_rowBytes + int64_t(c) * bytesPerPixel, lit ? 0xFF : 0x00, size_t(bytesPerPixel));
        }
}

void FenwaH263::forceNextFrameToBeAKeyframe()
{
    // Both steps are needed. The flag lasts for one compressFrame and drops the comparison frame,
    // which look-ahead mode keeps; there the codeNext flags carry the request to the sessions.
    m_forceKeyframe = true;
    for (InterlacedRowInfo& info : m_rowSet.rowInfos)
        std::fill(info.codeNext.begin(), info.codeNext.end(), uint8_t(1));
}

FenwaH263* CreateFenwa(int32_t quantizationHi, int32_t quantizationLo, bool requiresUpcomingFrame)
{
    if (!levelHasCodeTables(quantizationHi) || !levelHasCodeTables(quantizationLo))
        return nullptr;
    try {
        return new FenwaH263(quantizationHi, quantizationLo, requiresUpcomingFrame);
    } catch (const std::exception&) {
        return nullptr;  // no memory or no threads: nothing may escape a C caller
    }
}

void DeleteFenwa(FenwaH263* codec)
{
    // Deleting null does nothing, so the result of a failed CreateFenwa may be passed in.
    delete codec;
}
