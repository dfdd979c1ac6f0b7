/*
 * Checks the size calculation against fixed bounds, the scaling of a two-coloured picture with
 * padded rows, and the refusal of empty pictures.
 */
#include "ImageScaler.h"

#include "MediaError.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace media {
namespace {

TEST(ImageScaler, SizeToFitKeepsProportions)
{
    struct Case {
        ImageScaler::Size size;
        ImageScaler::Size fitted;
    };
    const ImageScaler::Size bounds { 1920, 1080 };
    // The first two sizes fit and stay as they are. In the others the tighter side decides:
    // 3840x1080 is limited by its width with a factor of 0.5, and 1000x3000 by its height with
    // 0.36.
    const Case cases[] = {
        { { 1920, 1080 }, { 1920, 1080 } },
        { { 1280, 720 }, { 1280, 720 } },
        { { 5120, 2880 }, { 1920, 1080 } },
        { { 2560, 1600 }, { 1728, 1080 } },
        { { 3840, 1080 }, { 1920, 540 } },
        { { 1000, 3000 }, { 360, 1080 } },
    };
    for (const Case& c : cases) {
        const auto fitted = ImageScaler::sizeToFit(c.size, bounds);
        EXPECT_EQ(fitted.width, c.fitted.width) << c.size.width << "x" << c.size.height;
        EXPECT_EQ(fitted.height, c.fitted.height) << c.size.width << "x" << c.size.height;
    }
}

TEST(ImageScaler, ScalesEachChannelAndKeepsLayout)
{
    // Left half one colour, right half another; rows padded on both sides.
    constexpr uint32_t kWidth = 64, kHeight = 32, kSourceRow = kWidth * 4 + 16;
    const std::array<uint8_t, 4> left { 10, 200, 30, 255 }, right { 250, 5, 120, 128 };
    std::vector<uint8_t> source(kSourceRow * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            std::copy_n((x < kWidth / 2 ? left : right).begin(), 4, source.begin() + y * kSourceRow + x * 4);
    // A width of 16 is a multiple of the vector size, so this scales straight into the destination
    // without the staging buffer.
    constexpr uint32_t kOutWidth = 16, kOutHeight = 8, kOutRow = kOutWidth * 4 + 8;
    std::vector<uint8_t> destination(kOutRow * kOutHeight, 0);

    ImageScaler scaler;
    scaler.scale({ source.data(), kWidth, kHeight, kSourceRow }, { destination.data(), kOutWidth, kOutHeight, kOutRow });

    for (uint32_t y = 0; y < kOutHeight; ++y) {
        // The picture shrinks by four, which puts the colour edge at column 8. Columns 2 and 13
        // are far enough from it that the filter doesn't mix the two colours.
        for (const auto& [x, expected] : { std::pair { 2u, left }, std::pair { 13u, right } }) {
            const uint8_t* pixel = destination.data() + y * kOutRow + x * 4;
            for (int channel = 0; channel < 4; ++channel)
                EXPECT_NEAR(pixel[channel], expected[channel], 2) << "row " << y << " column " << x;
        }
        // Looks at the first byte after the row's 64 bytes of pixels, which must still hold its
        // initial zero.
        EXPECT_EQ(destination[y * kOutRow + kOutWidth * 4], 0) << "padding written in row " << y;
    }
}

TEST(ImageScaler, RefusesEmptyPictures)
{
    std::vector<uint8_t> pixels(64);
    ImageScaler scaler;
    // The missing source pixels are caught in scale itself, the zero destination width in prepare.
    EXPECT_THROW(scaler.scale({ nullptr, 4, 4, 16 }, { pixels.data(), 2, 2, 8 }), MediaError);
    EXPECT_THROW(scaler.scale({ pixels.data(), 4, 4, 16 }, { pixels.data(), 0, 2, 8 }), MediaError);
}

} // namespace
} // namespace media
