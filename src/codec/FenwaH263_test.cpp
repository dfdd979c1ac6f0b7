/*
 * Exercises the codec through its public calls: exact bytes of small samples, result codes for
 * damaged ones, refused levels and sizes, and recovery after a failed worker. The compress helper
 * cuts its buffer to the returned length, so an empty vector means a failed call and a single zero
 * byte an unchanged frame. Random frames come from fixed seeds, which makes each run code the same
 * pixels.
 */
#include "FenwaH263.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <new>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> compress(FenwaH263& codec, const std::vector<uint8_t>& latest, const std::vector<uint8_t>* previous,
                              int width, int height)
{
    // The codec counts on this much room; 16x8 gives 404 + 4 + 5032 = 5440 bytes.
    std::vector<uint8_t> out(size_t(FenwaH263::requiredEncodeBufferSize(width, height)));
    const int32_t length = codec.compressFrame(latest.data(), latest.size(), previous ? previous->data() : nullptr,
                                               out.data(), out.size());
    out.resize(size_t(std::max(length, 0)));
    return out;
}

TEST(FenwaH263, GreyBlockIsTheDocumentedSample)
{
    for (bool lookAhead : {false, true}) {
        FenwaH263 codec(2, 8, lookAhead);
        codec.init(16, 8, 64, kPixelFormatBGRA);
        const std::vector<uint8_t> grey(16 * 8 * 4, 128);
        // Look-ahead mode codes the frame passed as the previous one, so the latest can be empty.
        // Both modes must give the same bytes for the same picture.
        const std::vector<uint8_t> sample = lookAhead ? compress(codec, {}, &grey, 16, 8) : compress(codec, grey, nullptr, 16, 8);
        // Version 1, levels 2 and 8, key frame flag 1; a map count of 1 and its one byte 0x41; the
        // row word 8 for 2 * 4, then four bytes of data.
        const std::vector<uint8_t> expected = {0x01, 0x02, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x41,
                                               0x08, 0x00, 0x00, 0x00, 0xFB, 0x0D, 0x38, 0x20};
        EXPECT_EQ(sample, expected) << (lookAhead ? "look-ahead" : "normal");
    }
}

TEST(FenwaH263, UnchangedFrameIsOneByteAfterTheKeyFrame)
{
    FenwaH263 codec(2, 8, false);
    // 40x20 makes 3 by 3 blocks, the last column 8 pixels wide and the last row 4 high, so blocks
    // cut by the edges are compared too.
    codec.init(40, 20, 160, kPixelFormatBGRA);
    std::vector<uint8_t> frame(40 * 20 * 4);
    std::mt19937 random(7);
    for (uint8_t& byte : frame)
        byte = uint8_t(random());
    const std::vector<uint8_t> first = compress(codec, frame, &frame, 40, 20);
    ASSERT_GT(first.size(), 1u);
    EXPECT_EQ(first[3], 1);  // key frame codes every block even when nothing changed
    EXPECT_EQ(compress(codec, frame, &frame, 40, 20), std::vector<uint8_t>{0x00});
    codec.forceNextFrameToBeAKeyframe();
    // The forced key frame must match the first sample byte for byte, so the frame in between may
    // leave no trace.
    EXPECT_EQ(compress(codec, frame, &frame, 40, 20), first);
}

TEST(FenwaH263, DecoderRejectsBadHeaders)
{
    FenwaH263 codec(2, 8, false);
    codec.init(16, 8, 64, kPixelFormatBGRA);
    std::vector<uint8_t> frame(16 * 8 * 4, 0x33);
    // The row past the end announces 0x40 / 2 = 32 bytes where one is left. The false map count
    // claims 0x7FFFFFFF bytes, also with one left.
    const struct {
        std::vector<uint8_t> sample;
        int32_t result;
    } cases[] = {
        {{0x00}, 0},
        {{0x77}, 0},
        {{0x00, 0x02}, 1},
        {{0x03, 0x02, 0x08, 0x00}, 2},
        {{0x09, 0x02, 0x08, 0x00}, 1},
        {{0x01, 0x02}, 1},                    // cut inside the header
        {{0x01, 0x02, 0x08, 0x00, 0x01}, 1},  // cut inside the map count
        {{0x01, 0x02, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x41, 0x40, 0x00, 0x00, 0x00, 0x01}, 1},  // row past the end
        {{0x01, 0x02, 0x08, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x41}, 1},                            // map count lies
        {{0x01, 0x10, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x41, 0x01}, 1},                      // level without codes
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out = frame;
        EXPECT_EQ(codec.tryDecompressFrame(c.sample.data(), c.sample.size(), out.data(), out.size()), c.result);
        // A one-byte sample must leave the picture alone; after an error its content is not
        // checked.
        if (c.result == 0) {
            EXPECT_EQ(out, frame);
        }
    }
}

TEST(FenwaH263, CorruptSampleDrawsTheErrorImage)
{
    FenwaH263 codec(2, 8, false);
    codec.init(16, 8, 64, kPixelFormatBGRA);
    std::vector<uint8_t> out(16 * 8 * 4, 0x33);
    const std::vector<uint8_t> sample = {0x00, 0x02};
    codec.decompressFrame(sample.data(), sample.size(), out.data(), out.size());
    // No byte may keep its 0x33, which needs an error image that covers all 16 by 8 pixels.
    for (uint8_t byte : out)
        ASSERT_TRUE(byte == 0x00 || byte == 0xFF);
}

TEST(FenwaH263, Interfaces)
{
    EXPECT_EQ(FenwaH263::requiredEncodeBufferSize(17, 9), 6656);
    // The text differs from the class name, and this pins it as it stands.
    EXPECT_EQ(FenwaH263(2, 8, true).name(), "FenwaH261(Q=2,8)");
    // ARGB passes in one direction only, so the two queries cannot stand in for each other.
    EXPECT_FALSE(FenwaH263::canCompress(kPixelFormatARGB));
    EXPECT_TRUE(FenwaH263::canDecompress(kPixelFormatARGB));
    EXPECT_TRUE(FenwaH263::canCompress(kPixelFormatRGB565));
    EXPECT_FALSE(FenwaH263::canDecompress(kPixelFormatBGR555));
    EXPECT_FALSE(FenwaH263::canCompress(kPixelFormatYV12));
    DeleteFenwa(nullptr);
    DeleteFenwa(CreateFenwa(2, 8, true));
}

}

namespace {

// Levels without code tables must never reach a table: such a codec refuses
// init, compresses nothing and writes nothing.
TEST(FenwaH263, LevelsWithoutCodeTablesAreRefused)
{
    const std::vector<uint8_t> frame(16 * 8 * 4, 90);
    // 1 and 15 are the nearest levels outside 2 to 14. Each bad level is tried in both places
    // beside a valid partner, so a check of only one would show.
    for (int32_t level : {-3, 0, 1, 15, 40}) {
        for (const auto& [hi, lo] : {std::pair{level, 8}, std::pair{2, level}}) {
            FenwaH263 codec(hi, lo, false);
            EXPECT_EQ(codec.init(16, 8, 64, kPixelFormatBGRA), FenwaH263::kInitRefused) << hi << "," << lo;
            std::vector<uint8_t> out(size_t(FenwaH263::requiredEncodeBufferSize(16, 8)), 0xEE);
            EXPECT_EQ(codec.compressFrame(frame.data(), frame.size(), nullptr, out.data(), out.size()), 0);
            // The 0xEE fill proves that the refusal comes before the first header byte is written.
            EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xEE));
            EXPECT_EQ(CreateFenwa(hi, lo, true), nullptr);
        }
    }
    for (int32_t level : {2, 14}) {
        FenwaH263 codec(level, level, false);
        EXPECT_EQ(codec.init(16, 8, 64, kPixelFormatBGRA), 0) << level;
    }
}

// Sizes whose buffers 32-bit lengths cannot describe, and empty ones.
TEST(FenwaH263, FrameSizesOutOfRangeAreRefused)
{
    // The last three have positive sides and fail on their buffers alone: 2^30 x 8 has 2^26 blocks
    // at 404 bytes each, far above INT32_MAX.
    const int32_t sizes[][2] = {{0, 8}, {16, 0}, {-16, 8}, {16, -8}, {100000, 100000}, {1 << 30, 8}, {16, INT32_MAX}};
    for (const auto& size : sizes) {
        FenwaH263 codec(2, 8, false);
        EXPECT_EQ(codec.init(size[0], size[1], int64_t(size[0]) * 4, kPixelFormatBGRA), FenwaH263::kInitRefused)
            << size[0] << "x" << size[1];
        const uint8_t sample[] = {0x01, 0x02, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x41, 0x01};
        uint8_t out[64] = {};
        // 0 is the answer of a codec that is not ready; the sample is not even looked at, so it is
        // not reported as corrupt.
        EXPECT_EQ(codec.tryDecompressFrame(sample, sizeof sample, out, sizeof out), 0);
        EXPECT_EQ(codec.compressFrame(out, sizeof out, nullptr, out, sizeof out), 0);
    }
    EXPECT_EQ(FenwaH263::requiredEncodeBufferSize(100000, 100000), 0);
    EXPECT_EQ(FenwaH263::requiredEncodeBufferSize(-1, 8), 0);
    FenwaH263 codec(2, 8, false);
    EXPECT_EQ(codec.init(16, 8, 64, kPixelFormatBGRA), 0);  // usable again after a refusal
}

// A worker that fails (here: its timing hook runs out of memory) costs the
// frame, not the program; the next frame is a whole key frame again.
TEST(FenwaH263, FailingWorkerFailsOnlyItsFrame)
{
    struct FailingBreakdown : ITimingBreakdown {
        bool fail = true;
        void beginStage(int32_t stage, int32_t thread) override
        {
            // The exception leaves a worker, so the team's run reports failure and compressFrame
            // returns 0. assembleFrame reports stage 4 with thread -1 and does not match.
            if (fail && stage == 5 && thread == 2)
                throw std::bad_alloc();
        }
        void endStage(int32_t, int32_t) override {}
    } breakdown;
    FenwaH263 codec(2, 8, false);
    // 64x40 has five block rows, so the first buffer owns two and the others one each.
    codec.init(64, 40, 256, kPixelFormatBGRA);
    codec.setTimingBreakdownEncode(&breakdown);
    std::vector<uint8_t> frame(64 * 40 * 4);
    std::mt19937 random(5);
    for (uint8_t& byte : frame)
        byte = uint8_t(random());
    EXPECT_TRUE(compress(codec, frame, nullptr, 64, 40).empty());
    breakdown.fail = false;
    // The frame equals its previous one, so without the forced key frame its blocks could be
    // skipped.
    const std::vector<uint8_t> sample = compress(codec, frame, &frame, 64, 40);
    ASSERT_GT(sample.size(), 1u);
    EXPECT_EQ(sample[3], 1);
    // A second codec has row buffers of its own, so the sample alone must carry the whole picture.
    FenwaH263 decoder(2, 8, false);
    decoder.init(64, 40, 256, kPixelFormatBGRA);
    std::vector<uint8_t> picture(frame.size());
    EXPECT_EQ(decoder.tryDecompressFrame(sample.data(), sample.size(), picture.data(), picture.size()), 0);
}

}
