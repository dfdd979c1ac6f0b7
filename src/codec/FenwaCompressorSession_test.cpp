// The planar path: 4:2:0 frames of every size shape, held in buffers of
// exactly their size, so that a read past a plane is caught.
#include "FenwaCompressorSession.h"
#include "FenwaDecompressorSession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

struct PlanarFrame {
    int width, height;
    std::vector<uint8_t> bytes;  // Y, then the two chroma planes, nothing after
};

// A luma gradient with grey chroma.
PlanarFrame planarFrame(int width, int height)
{
    const size_t luma = size_t(width) * size_t(height), chroma = size_t(width / 2) * size_t(height / 2);
    PlanarFrame frame{width, height, std::vector<uint8_t>(luma + 2 * chroma, 128)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame.bytes[size_t(y) * size_t(width) + size_t(x)] = uint8_t(40 + (x * 5 + y * 3) % 170);
    return frame;
}

// What the plain converter makes of each luma value with grey chroma.
std::vector<uint8_t> greyOfLuma()
{
    std::vector<uint8_t> grey(256);
    for (int half = 0; half < 2; ++half) {
        YUVBlock16x8 block;
        for (int i = 0; i < 128; ++i) {
            block.Y[i] = uint8_t(128 * half + i);
            block.U[i] = block.V[i] = 128;
        }
        uint8_t pixels[16 * 8 * 4];
        YUVtoBGRA16x8(pixels, 64, &block, 1);
        for (int i = 0; i < 128; ++i)
            grey[size_t(128 * half + i)] = pixels[4 * i];
    }
    return grey;
}

struct PlanarCodec {
    InterlacedRowInfo rows;
    ThreadTimingBreakdown timing;
    FenwaCompressorSession encoder;
    FenwaDecompressorSession decoder;

    PlanarCodec(int width, int height, _PixelFormat format)
        : encoder(width, height, 0, format, &rows, &timing, false)
        , decoder(width, height, int64_t(width) * 4, kPixelFormatBGRA, &rows, &timing)
    {
        rows.setUp((height + 7) / 8, (width + 15) / 16, 0, 1);
        encoder.setQuantizationLevels(2, 8);
        decoder.setQuantizationLevels(2, 8);
    }

    // The coder leaves each row in a slot of its own; the decoder reads them
    // one after the other, as a sample hands them over.
    int32_t decode(const uint8_t* latest, uint8_t* picture)
    {
        encoder.encodeFrame(latest, nullptr);
        std::vector<uint8_t> stream;
        for (int32_t k = 0; k < rows.rowCount; ++k) {
            const uint8_t* row = rows.data.data() + rows.rowOffsets[size_t(k)];
            stream.insert(stream.end(), row, row + rows.rowLengths[size_t(k)]);
        }
        int32_t offset = 0;
        for (int32_t k = 0; k < rows.rowCount; ++k) {
            const int32_t length = rows.rowLengths[size_t(k)];
            rows.Copy(stream.data() + offset, offset, length, k);
            offset += length;
        }
        return decoder.decodeFrame(picture);
    }
};

TEST(FenwaCompressorSession, PlanarFramesOfEverySizeDecode)
{
    const std::vector<uint8_t> grey = greyOfLuma();
    const int sizes[][2] = {{32, 16}, {37, 21}, {17, 9}, {2, 2}, {1, 1}, {3, 1}};
    for (const _PixelFormat format : {kPixelFormatYV12, kPixelFormatYV12Swapped})
        for (const auto& size : sizes) {
            const int width = size[0], height = size[1];
            const PlanarFrame frame = planarFrame(width, height);
            PlanarCodec codec(width, height, format);
            std::vector<uint8_t> picture(size_t(width) * size_t(height) * 4);
            ASSERT_EQ(codec.decode(frame.bytes.data(), picture.data()), 1) << width << "x" << height;
            for (int i = 0; i < width * height; ++i) {
                const uint8_t* pixel = &picture[size_t(i) * 4];
                ASSERT_NEAR(pixel[0], grey[frame.bytes[size_t(i)]], 4) << width << "x" << height << " pixel " << i;
                ASSERT_NEAR(pixel[1], pixel[0], 2) << width << "x" << height << " pixel " << i;
                ASSERT_NEAR(pixel[2], pixel[0], 2) << width << "x" << height << " pixel " << i;
            }
        }
}

// Blocks of even size are compared with the previous frame and skipped when
// equal; blocks of odd width or height count as changed.
TEST(FenwaCompressorSession, PlanarComparisonSkipsOnlyEvenBlocks)
{
    const PlanarFrame frame = planarFrame(37, 21);
    PlanarCodec codec(37, 21, kPixelFormatYV12);
    codec.encoder.encodeFrame(frame.bytes.data(), frame.bytes.data());
    for (int row = 0; row < 3; ++row)
        for (int block = 0; block < 3; ++block) {
            const bool odd = row == 2 || block == 2;  // 5 pixels high, 5 wide
            EXPECT_EQ(codec.rows.blockTypes[size_t(row * 3 + block)], odd ? 1 : 0) << row << "," << block;
        }
}

}

namespace {

// Levels without code tables never replace a session's settings.
TEST(FenwaCompressorSession, LevelsWithoutCodeTablesKeepTheSettings)
{
    InterlacedRowInfo rows;
    ThreadTimingBreakdown timing;
    FenwaCompressorSession session(16, 8, 64, kPixelFormatBGRA, &rows, &timing, false);
    ASSERT_TRUE(session.setQuantizationLevels(2, 8));
    for (int32_t level : {-3, 0, 1, 15, 40}) {
        EXPECT_FALSE(session.setQuantizationLevels(level, 8)) << level;
        EXPECT_FALSE(session.setQuantizationLevels(2, level)) << level;
        EXPECT_EQ(session.quantizationHi(), 2);
        EXPECT_EQ(session.quantizationLo(), 8);
        EXPECT_EQ(createQvxDCT4x4Settings(level), nullptr) << level;
    }
}

}
