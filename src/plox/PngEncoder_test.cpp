/*
 * Encodes pixels with PngEncoder and reads them back with PngDecoder to show that row padding is
 * dropped and no colour byte changes, then checks that refused input gives null.
 */
#include "PngDecoder.h"
#include "PngEncoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace PLOX {
namespace {

TEST(PngEncoder, EncodesRowsAtTheirStrideAndDecodesBackToTheSamePixels)
{
    const std::uint32_t width = 5;
    const std::int32_t height = 3;
    // Each row is 20 pixel bytes plus 12 bytes of 0xEE padding, so an encoder that ignored the
    // stride would carry padding into the image.
    const std::uint32_t rowBytes = width * 4 + 12;
    std::vector<std::uint8_t> pixels(rowBytes * height, 0xEE);
    // Values run from 0 to 2 * 40 + 19 = 99, so a padding byte of 0xEE can't pass for a pixel.
    for (std::int32_t row = 0; row < height; ++row)
        for (std::uint32_t byte = 0; byte < width * 4; ++byte)
            pixels[row * rowBytes + byte] = static_cast<std::uint8_t>(row * 40 + byte);

    const auto png = PngEncoder::encode(width, height, rowBytes, pixels.data());
    ASSERT_TRUE(png);
    const std::vector<std::uint8_t> signature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    ASSERT_GE(png->size(), signature.size());
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png->data()));
    const auto bitmap = PngDecoder::decode(png);
    ASSERT_TRUE(bitmap);
    // Decoded rows lie 20 bytes apart, source rows 32.
    for (std::int32_t row = 0; row < height; ++row)
        for (std::uint32_t byte = 0; byte < width * 4; ++byte)
            ASSERT_EQ(bitmap->pixels()[row * width * 4 + byte], pixels[row * rowBytes + byte]) << row << "," << byte;
}

// libpng's own refusal (an image wider than it writes) comes back through
// its error handler: null, and nothing leaks on the way (the sanitizer build
// checks).
TEST(PngEncoder, ImagesLibpngRefusesAndBadArgumentsGiveNull)
{
    // One more than libpng's default width limit of 1000000; the row is long enough to pass the
    // encoder's own check.
    const std::uint32_t tooWide = 1000001;
    const std::vector<std::uint8_t> row(tooWide * 4, 0x80);
    EXPECT_FALSE(PngEncoder::encode(tooWide, 1, tooWide * 4, row.data()));
    EXPECT_FALSE(PngEncoder::encode(0, 1, 4, row.data()));
    EXPECT_FALSE(PngEncoder::encode(1, 0, 4, row.data()));
    EXPECT_FALSE(PngEncoder::encode(2, 1, 7, row.data())) << "rows shorter than width x 4";
    EXPECT_FALSE(PngEncoder::encode(1, 1, 4, nullptr));
}

} // namespace
} // namespace PLOX
