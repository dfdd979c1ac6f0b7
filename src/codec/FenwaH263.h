#pragma once

#include "Codec.h"
#include "FenwaCompressorSession.h"
#include "FenwaDecompressorSession.h"
#include "WorkerTeam.h"

#include <array>
#include <memory>
#include <vector>

// The per-thread row buffers of one frame size.
struct InterlacedRowSet {
    int32_t threadCount = 4;
    int32_t blockRows = 0;
    int32_t rowCapacity = 0;
    std::array<InterlacedRowInfo, 4> rowInfos;
};

// The QVX2 screen codec: frames of 16x8 blocks coded on four worker threads
// into QVX2 samples and back. One caller at a time.
class FenwaH263 : public Codec, public DirtyRectEncoder {
public:
    // Levels outside 2..14 have no code tables: such a codec refuses init.
    FenwaH263(int32_t quantizationHi, int32_t quantizationLo, bool requiresUpcomingFrame);
    ~FenwaH263() override;

    static constexpr int32_t kInitRefused = -1;
    // 0, or kInitRefused for levels without code tables and for sizes that
    // are empty or whose buffers would not fit 32 bits; a refused codec
    // compresses and decompresses nothing until an init succeeds.
    int32_t init(int32_t width, int32_t height, int64_t rowBytes, uint32_t pixelFormat) override;
    std::string name() const override;
    bool requiresUpcomingFrame() const override { return m_requiresUpcoming; }
    int32_t compressFrame(const uint8_t* latestFrame, uint64_t frameSize, const uint8_t* previousFrame, uint8_t* out,
                          uint64_t outSize) override;
    int32_t compressFrame(const DirtyRects& rects, const uint8_t* latestFrame, uint64_t frameSize,
                          const uint8_t* previousFrame, uint8_t* out, uint64_t outSize) override;
    // 0 done, 1 corrupt data, 2 bad version.
    int32_t tryDecompressFrame(const uint8_t* in, uint64_t inSize, uint8_t* out, uint64_t outSize);
    void decompressFrame(const uint8_t* in, uint64_t inSize, uint8_t* out, uint64_t outSize) override;
    void drawErrorMessage(uint8_t* out, int32_t kind) const;
    void forceNextFrameToBeAKeyframe() override;
    void Clear();

    // 0 for sizes whose buffer would not fit 32 bits.
    static int32_t requiredEncodeBufferSize(int32_t width, int32_t height);
    static bool canCompress(uint32_t pixelFormat);
    static bool canDecompress(uint32_t pixelFormat);

private:
    int32_t blocksPerRow() const { return (m_width + 15) / 16; }
    int32_t blockRows() const { return (m_height + 7) / 8; }
    void setUpFrame(int32_t width, int32_t height, int64_t rowBytes, _PixelFormat pixelFormat);
    int32_t assembleFrame(uint8_t* out);
    // Spreads the block map and the row records of a sample over the row
    // buffers; false when they do not fit the sample or the buffers.
    bool distributeRows(const uint8_t* records, const uint8_t* end);

    std::array<std::unique_ptr<FenwaCompressorSession>, 4> m_compressorSessions;
    std::array<std::unique_ptr<FenwaDecompressorSession>, 4> m_decompressorSessions;
    InterlacedRowSet m_rowSet;
    int32_t m_quantizationHi;
    int32_t m_quantizationLo;
    bool m_forceKeyframe = false;
    int32_t m_width = 0, m_height = 0;
    int64_t m_rowBytes = 0;
    _PixelFormat m_pixelFormat{};
    bool m_requiresUpcoming;
    std::vector<uint8_t> m_blockTypeMap;
    WorkerTeam m_workers;
};

extern "C" {
// Null for levels outside 2..14.
__attribute__((visibility("default"))) FenwaH263* CreateFenwa(int32_t quantizationHi, int32_t quantizationLo,
                                                              bool requiresUpcomingFrame);
__attribute__((visibility("default"))) void DeleteFenwa(FenwaH263* codec);
}
