/*
 * Checks the partial-block wrappers by watching what they hand to a converter and what they leave
 * in the caller's frame. For encoding, a recording converter copies its input and stride into
 * file-level variables, which the tests compare with separately computed values. One test runs the
 * real RGBA converter on padded input, and the last decodes a uniform block into a frame smaller
 * than a full block.
 */
#include "Converters.h"
#include "ProcessorFeatures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// What the last converter call saw: 8 rows of 16 pixels at its stride.
std::vector<uint8_t> g_seen;
int64_t g_seenRowBytes;
// The converter signature carries no pixel size, so a test must set this before it passes
// recordingEncoder; otherwise rows of the wrong length are copied.
int g_seenBytesPerPixel = 4;

void recordingEncoder(const uint8_t* pixels, int64_t rowBytes, YUVBlock16x8*)
{
    g_seenRowBytes = rowBytes;
    g_seen.assign(size_t(8 * 16 * g_seenBytesPerPixel), 0);
    for (int r = 0; r < 8; ++r)
        std::memcpy(g_seen.data() + r * 16 * g_seenBytesPerPixel, pixels + r * rowBytes, size_t(16 * g_seenBytesPerPixel));
}

// A source frame whose pixel (r, c) has every byte equal to 10 * r + c + 1.
std::vector<uint8_t> numberedFrame(int bytesPerPixel, int64_t rowBytes)
{
    // Bytes after the sixteenth pixel of a row stay zero. Pixel values run from 1 to 86, so they
    // fit a byte and cannot be mistaken for zero padding.
    std::vector<uint8_t> frame(size_t(rowBytes * 8));
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 16; ++c)
            std::memset(frame.data() + r * rowBytes + c * bytesPerPixel, 10 * r + c + 1, size_t(bytesPerPixel));
    return frame;
}

uint8_t seenPixel(int r, int c)
{
    return g_seen[size_t((r * 16 + c) * g_seenBytesPerPixel)];
}

// Expected scratch pixel: repeats the edge up to the next multiple of 4, zero beyond.
uint8_t expectedPadded(int r, int c, int width, int height)
{
    // Width 5 pads to (5 + 3) / 4 * 4 = 8 and height 3 to 4, so in a 5x3 block pixel (3, 6)
    // repeats pixel (2, 4) and expects 10 * 2 + 4 + 1 = 25.
    const int paddedWidth = (width + 3) / 4 * 4, paddedHeight = (height + 3) / 4 * 4;
    if (c >= paddedWidth || r >= paddedHeight)
        return 0;
    return uint8_t(10 * std::min(r, height - 1) + std::min(c, width - 1) + 1);
}

TEST(PartialEncode, RepeatsEdgesToTheSubBlockBorder)
{
    const int sizes[][2] = {{16, 5}, {13, 8}, {5, 3}, {12, 4}, {1, 1}, {15, 7}};
    for (int bytesPerPixel : {2, 3, 4}) {
        g_seenBytesPerPixel = bytesPerPixel;
        // The 9 extra bytes keep the frame's stride distinct from the packed one asserted below:
        // 41 against 32 at two bytes per pixel.
        const int64_t rowBytes = 16 * bytesPerPixel + 9;
        const std::vector<uint8_t> frame = numberedFrame(bytesPerPixel, rowBytes);
        for (const auto& size : sizes) {
            const int width = size[0], height = size[1];
            YUVBlock16x8 block;
            Partial_Encode_YUV(recordingEncoder, frame.data(), rowBytes, &block, width, height, bytesPerPixel);
            ASSERT_EQ(g_seenRowBytes, 16 * bytesPerPixel);
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 16; ++c)
                    ASSERT_EQ(seenPixel(r, c), expectedPadded(r, c, width, height))
                        << width << "x" << height << " at " << r << "," << c << " bpp " << bytesPerPixel;
        }
    }
}

TEST(PartialEncode, FullBlockGoesStraightToTheConverter)
{
    g_seenBytesPerPixel = 4;
    const std::vector<uint8_t> frame = numberedFrame(4, 100);
    YUVBlock16x8 block;
    Partial_Encode_YUV(recordingEncoder, frame.data(), 100, &block, 16, 8, 4);
    // Rows packed into a scratch block would arrive with a stride of 64, so 100 shows that the
    // frame's own rows were passed.
    EXPECT_EQ(g_seenRowBytes, 100);
}

TEST(PartialEncode, PaddingConvertsLikeBlack)
{
    std::vector<uint8_t> white(16 * 4 * 8, 0xFF);
    YUVBlock16x8 block;
    Partial_Encode_YUV(RGBAtoYUV16x8, white.data(), 64, &block, 5, 3, 4);
    // By the plain converter's arithmetic, white gives (4175 + 8195 + 1591 + 16192) >> 7 = 235.
    EXPECT_EQ(block.Y[0], 235);
    EXPECT_EQ(block.Y[7], 235);  // repeated edge column
    EXPECT_EQ(block.Y[8], 16);   // zero padding: black
    EXPECT_EQ(block.U[8], 128);
    EXPECT_EQ(block.Y[16 * 5], 16);
}

TEST(PartialDecode, WritesOnlyTheVisiblePixels)
{
    YUVBlock16x8 block;
    std::memset(block.Y, 235, sizeof block.Y);
    std::memset(block.U, 128, sizeof block.U);
    std::memset(block.V, 128, sizeof block.V);
    const struct {
        YUVDecoder decoder;
        int bytesPerPixel;
        bool sse2;
    } decoders[] = {{YUVtoRGBA16x8, 4, false}, {YUVtoRGB16x8, 3, false}, {YUVtoRGB16x8_SSE2, 3, true},
                    {YUVtoBGRA16x8_SSE2, 4, true}};
    for (const auto& d : decoders) {
        if (d.sse2 && !has_sse2())
            continue;
        // A row distance shorter than 16 pixels: the scratch area must absorb the rest.
        const int64_t rowBytes = 10 * d.bytesPerPixel;
        // The frame has four rows where a block has eight, and 0x11 marks the bytes that must stay
        // untouched.
        std::vector<uint8_t> frame(size_t(rowBytes * 4), 0x11);
        Partial_Decode_YUV(d.decoder, frame.data(), rowBytes, &block, 7, 2, d.bytesPerPixel);
        for (int64_t i = 0; i < int64_t(frame.size()); ++i) {
            const bool visible = i < 2 * rowBytes && i % rowBytes < 7 * d.bytesPerPixel;
            ASSERT_EQ(frame[size_t(i)], visible ? 0xFF : 0x11) << "byte " << i << " bpp " << d.bytesPerPixel;
        }
    }
}

}
