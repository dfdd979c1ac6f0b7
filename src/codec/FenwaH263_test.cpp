#include "FenwaH263.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> compress(FenwaH263& codec, const std::vector<uint8_t>& latest, const std::vector<uint8_t>* previous,
                              int width, int height)
{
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
        const std::vector<uint8_t> sample = lookAhead ? compress(codec, {}, &grey, 16, 8) : compress(codec, grey, nullptr, 16, 8);
        const std::vector<uint8_t> expected = {0x01, 0x02, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x41,
                                               0x08, 0x00, 0x00, 0x00, 0xFB, 0x0D, 0x38, 0x20};
        EXPECT_EQ(sample, expected) << (lookAhead ? "look-ahead" : "normal");
    }
}

TEST(FenwaH263, UnchangedFrameIsOneByteAfterTheKeyFrame)
{
    FenwaH263 codec(2, 8, false);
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
    EXPECT_EQ(compress(codec, frame, &frame, 40, 20), first);
}

TEST(FenwaH263, DecoderRejectsBadHeaders)
{
    FenwaH263 codec(2, 8, false);
    codec.init(16, 8, 64, kPixelFormatBGRA);
    std::vector<uint8_t> frame(16 * 8 * 4, 0x33);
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
    for (uint8_t byte : out)
        ASSERT_TRUE(byte == 0x00 || byte == 0xFF);
}

TEST(FenwaH263, Interfaces)
{
    EXPECT_EQ(FenwaH263::requiredEncodeBufferSize(17, 9), 6656);
    EXPECT_EQ(FenwaH263(2, 8, true).name(), "FenwaH261(Q=2,8)");
    EXPECT_FALSE(FenwaH263::canCompress(kPixelFormatARGB));
    EXPECT_TRUE(FenwaH263::canDecompress(kPixelFormatARGB));
    EXPECT_TRUE(FenwaH263::canCompress(kPixelFormatRGB565));
    EXPECT_FALSE(FenwaH263::canDecompress(kPixelFormatBGR555));
    EXPECT_FALSE(FenwaH263::canCompress(kPixelFormatYV12));
    DeleteFenwa(nullptr);
    DeleteFenwa(CreateFenwa(2, 8, true));
}

}
