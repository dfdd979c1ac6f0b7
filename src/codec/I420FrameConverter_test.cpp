// Whole pictures to 4:2:0 against the plain block converter run over a copy
// of the picture with its edges repeated by hand: every size class (whole
// blocks, cut blocks, odd sizes, a single pixel), rows with room between
// them, planes with guard bytes around every row.
#include "I420FrameConverter.h"

#include "Converters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

// Both the actual and the expected planes start out filled with this value and are compared whole,
// so a byte written between two rows or past the last one shows up as a mismatch.
constexpr uint8_t kGuard = 0xC5;
constexpr int kBytesPerPixel = 4;

int evenSize(int size)
{
    return size + size % 2;
}

// Integer division drops the remainder, so size 35 with step 16 gives 50 / 16 * 16 = 48, while an
// exact multiple stays as it is.
int roundUp(int size, int step)
{
    return (size + step - 1) / step * step;
}

struct Picture {
    int width, height;
    int64_t rowBytes;
    // Exactly as long as the rows need: the last row ends the allocation.
    std::vector<uint8_t> pixels;
};

Picture randomPicture(int width, int height, int extraRowBytes, std::mt19937& random)
{
    Picture picture{width, height, int64_t(width) * kBytesPerPixel + extraRowBytes, {}};
    // The last row goes without the extra bytes: 1x1 with 12 extra needs 0 * 16 + 4 = 4 bytes. The
    // extra bytes of the other rows are random too, so using them as pixels would change the
    // result.
    picture.pixels.resize(size_t(picture.rowBytes * (height - 1) + width * kBytesPerPixel));
    for (uint8_t& byte : picture.pixels)
        byte = uint8_t(random());
    return picture;
}

struct Planes {
    // The strides are declared before the vectors because members are initialised in that order
    // and the vector sizes are computed from them.
    int64_t yStride, chromaStride;
    std::vector<uint8_t> y, u, v;

    // An odd picture gets planes of the next even size. A width of 35 makes luma rows of 36
    // samples with 7 guard bytes and chroma rows of 18 samples with 5.
    Planes(int width, int height)
        : yStride(evenSize(width) + 7)
        , chromaStride(evenSize(width) / 2 + 5)
        , y(size_t(yStride * evenSize(height)), kGuard)
        , u(size_t(chromaStride * evenSize(height) / 2), kGuard)
        , v(size_t(chromaStride * evenSize(height) / 2), kGuard)
    {
    }
    // The pointers lead into this object's vectors, so it must outlive the view and the vectors
    // must not be resized meanwhile.
    I420Planes view() { return {y.data(), u.data(), v.data(), yStride, chromaStride}; }
};

// Full-resolution YUV of the picture with its last column and row repeated
// to whole blocks, by the plain converter.
struct FullPlanes {
    int width;
    std::vector<uint8_t> y, u, v;
};

FullPlanes plainFullPlanes(const Picture& picture)
{
    // The plain converter takes only whole 16x8 blocks, so a 35x19 picture is padded to 48x24.
    const int width = roundUp(picture.width, 16), height = roundUp(picture.height, 8);
    std::vector<uint8_t> padded(size_t(width) * height * kBytesPerPixel);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            // The two minimums repeat the edges: at width 35, columns 35 to 47 all copy column 34,
            // and rows below the picture copy its last row.
            const uint8_t* from = picture.pixels.data() + std::min(row, picture.height - 1) * picture.rowBytes
                + std::min(column, picture.width - 1) * kBytesPerPixel;
            std::copy(from, from + kBytesPerPixel, padded.begin() + (size_t(row) * width + column) * kBytesPerPixel);
        }
    FullPlanes full{width, std::vector<uint8_t>(size_t(width) * height), {}, {}};
    // This only gives U and V their size; the loop below overwrites every sample.
    full.u = full.v = full.y;
    for (int top = 0; top < height; top += 8)
        for (int left = 0; left < width; left += 16) {
            YUVBlock16x8 block;
            BGRAtoYUV16x8(padded.data() + (size_t(top) * width + left) * kBytesPerPixel, width * kBytesPerPixel, &block);
            for (int i = 0; i < 128; ++i) {
                // Block samples run row by row, 16 to a row: sample 37 belongs to row 2, column 5
                // of the block.
                const size_t at = size_t(top + i / 16) * width + left + i % 16;
                full.y[at] = block.Y[i];
                full.u[at] = block.U[i];
                full.v[at] = block.V[i];
            }
        }
    return full;
}

Planes expectedPlanes(const Picture& picture)
{
    const FullPlanes full = plainFullPlanes(picture);
    Planes planes(picture.width, picture.height);
    // Only the even width is copied out of each wider padded row, which leaves the guard bytes of
    // the expected plane in place.
    for (int row = 0; row < evenSize(picture.height); ++row)
        std::copy_n(full.y.begin() + row * full.width, evenSize(picture.width), planes.y.begin() + row * planes.yStride);
    const auto mean = [&](const std::vector<uint8_t>& samples, int row, int column) {
        const size_t at = size_t(2 * row) * full.width + 2 * column;
        // The sum is an int, so four bytes cannot overflow it, and adding 2 rounds halves up: 10,
        // 10, 11 and 11 give 44 / 4 = 11.
        return uint8_t((samples[at] + samples[at + 1] + samples[at + full.width] + samples[at + full.width + 1] + 2) / 4);
    };
    for (int row = 0; row < evenSize(picture.height) / 2; ++row)
        for (int column = 0; column < evenSize(picture.width) / 2; ++column) {
            planes.u[size_t(row * planes.chromaStride + column)] = mean(full.u, row, column);
            planes.v[size_t(row * planes.chromaStride + column)] = mean(full.v, row, column);
        }
    return planes;
}

TEST(I420FrameConverter, MatchesThePlainConverterAtEverySize)
{
    // Each run draws new pictures; the seed goes into the failure message because nothing else
    // would identify them.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    const int sizes[][2] = {{16, 8}, {64, 48}, {35, 19}, {33, 17}, {18, 10}, {1, 1}, {2, 2}, {15, 7}, {97, 3}};
    const I420FrameConverter converter(kPixelFormatBGRA);
    for (const auto& size : sizes)
        for (const int extraRowBytes : {0, 12}) {
            const Picture picture = randomPicture(size[0], size[1], extraRowBytes, random);
            Planes actual(picture.width, picture.height);
            converter.convert(picture.pixels.data(), picture.rowBytes, picture.width, picture.height, actual.view());
            const Planes expected = expectedPlanes(picture);
            const auto where = ::testing::Message() << size[0] << "x" << size[1] << " + " << extraRowBytes
                                                    << " bytes a row, seed " << seed;
            EXPECT_EQ(expected.y, actual.y) << "luma of " << where;
            EXPECT_EQ(expected.u, actual.u) << "U of " << where;
            EXPECT_EQ(expected.v, actual.v) << "V of " << where;
        }
}

TEST(I420FrameConverter, RefusesFormatsWithoutBlockConverter)
{
    // Having whole bytes per pixel is not enough to be accepted: ARGB is packed in four bytes like
    // BGRA and is still refused.
    EXPECT_THROW(I420FrameConverter{kPixelFormatARGB}, std::invalid_argument);
    EXPECT_THROW(I420FrameConverter{kPixelFormatYV12}, std::invalid_argument);
    EXPECT_NO_THROW(I420FrameConverter{kPixelFormatRGBA});
}

}
