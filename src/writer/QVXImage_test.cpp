/*
 * Exercises image operations on pictures of a few pixels, so that results can be compared byte by
 * byte. Many tests hand the image an array of their own, which shows both what was written into
 * caller memory and what was left alone; others let the image allocate zeroed pixels, so that
 * untouched bytes read as 0. Format-dependent behaviour is checked from tables of cases.
 */
#include "QVXImage.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

using Pixel = std::array<unsigned char, 4>;

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Assumes 4 bytes per pixel and packed rows. For an image with padding it is right only in row 0.
Pixel pixelAt(const QVXImage& image, unsigned x, unsigned y)
{
    const unsigned char* p = image.m_data + (y * image.m_width + x) * 4;
    return { p[0], p[1], p[2], p[3] };
}

TEST(QVXImage, CreateAllocatesOrAdopts)
{
    QVXImage image;
    EXPECT_TRUE(image.create(2, 2, kQVXPixelFormatARGB, 4, nullptr));
    // 2 pixels of 4 bytes make a row of 8, and 2 rows make 16.
    EXPECT_EQ(image.getNumRowBytes(), 8u);
    EXPECT_EQ(image.getSizeInBytes(), 16u);
    EXPECT_EQ(std::vector<unsigned char>(image.m_data, image.m_data + 16), std::vector<unsigned char>(16, 0));

    std::vector<unsigned char> callerMemory(16, 7);
    EXPECT_FALSE(image.create(2, 2, kQVXPixelFormatBGRA, 4, callerMemory.data()));
    EXPECT_EQ(image.m_data, callerMemory.data());
    // An explicit row length overrides the computed one: 2 rows of 12 bytes make 24.
    image.m_rowBytes = 12;
    EXPECT_EQ(image.getSizeInBytes(), 24u);

    image.destroy();
    EXPECT_EQ(image.getSizeInBytes(), 0u);
    // destroy must neither free nor clear memory that the caller supplied.
    EXPECT_EQ(callerMemory[0], 7);
}

TEST(QVXImage, CreateRefusesImagesBeyondFourGigabytes)
{
    QVXImage image;
    // 70000 * 70000 * 4 is 19600000000 bytes, well past 32 bits, and is refused before allocation.
    EXPECT_THROW(image.create(70000, 70000, kQVXPixelFormatBGRA, 4, nullptr), std::length_error);
    EXPECT_EQ(image.m_data, nullptr);
}

TEST(QVXImage, CopyIsDeepAndEmptyStaysEmpty)
{
    QVXImage source(2, 1, kQVXPixelFormatBGRA, 4, nullptr);
    // Byte 5 belongs to the second pixel, so the copy must reach beyond the first.
    source.m_data[5] = 42;
    // Raises the source's count to 1, so a count copied by mistake would show.
    source.retain();
    QVXImage copy(source);
    EXPECT_NE(copy.m_data, source.m_data);
    EXPECT_TRUE(copy.m_ownsData);
    EXPECT_EQ(copy.m_data[5], 42);
    EXPECT_EQ(copy.m_refCount, 0);

    // Zero rows give a size of 0: the copy allocates nothing, yet still carries the width.
    QVXImage flat(4, 0, kQVXPixelFormatBGRA, 4, nullptr);
    QVXImage flatCopy(flat);
    EXPECT_EQ(flatCopy.m_data, nullptr);
    EXPECT_EQ(flatCopy.m_width, 4u);
}

TEST(QVXImage, WritePPMPerFormat)
{
    struct Case {
        uint32_t format;
        Pixel bytes;
        std::string pixelLine;
    };
    // The first three cases place the same kind of colours at different offsets and must print
    // red, green, blue. The last code has no known byte order, so its row is an empty line.
    const Case cases[] = {
        { kQVXPixelFormatBGRA, { 10, 20, 30, 255 }, "30 20 10 \n" },
        { kQVXPixelFormatRGBA, { 10, 20, 30, 255 }, "10 20 30 \n" },
        { kQVXPixelFormatARGB, { 255, 10, 20, 30 }, "10 20 30 \n" },
        { 0x59555659, { 10, 20, 30, 255 }, "\n" },
    };
    const auto path = std::filesystem::path(testing::TempDir()) / "qvximage.ppm";
    for (const Case& c : cases) {
        Pixel pixel = c.bytes;
        QVXImage image(1, 1, c.format, 4, pixel.data());
        EXPECT_EQ(image.writePPM(path.c_str()), 0);
        EXPECT_EQ(readFile(path), "P3\n1 1\n255\n" + c.pixelLine) << std::hex << c.format;
    }
    // The folder does not exist, so opening the file fails and nothing is written.
    QVXImage image(1, 1, kQVXPixelFormatBGRA, 4, nullptr);
    EXPECT_EQ(image.writePPM("/nonexistent-folder/x.ppm"), -1);
}

TEST(QVXImage, FlipReversesRowsAndOwnsTheResult)
{
    // Each row is one 4-byte pixel followed by 2 bytes of padding.
    std::vector<unsigned char> rows = { 1, 1, 1, 1, 0, 0, 2, 2, 2, 2, 0, 0, 3, 3, 3, 3, 0, 0 };
    QVXImage image(1, 3, kQVXPixelFormatBGRA, 4, rows.data());
    // Set after construction, because create resets the row length to 0.
    image.m_rowBytes = 6;
    // Builds a view first, so the flip has one to discard.
    image.init();
    image.flipInPlace();
    EXPECT_TRUE(image.m_ownsData);
    EXPECT_FALSE(image.m_pixelBuffer.has_value());
    EXPECT_EQ(pixelAt(image, 0, 0), (Pixel { 3, 3, 3, 3 }));
    // Rows start at bytes 0, 6 and 12. The middle row stays in place, and the former first row is
    // now last.
    EXPECT_EQ(image.m_data[6], 2);
    EXPECT_EQ(image.m_data[12], 1);
    // The flipped pixels went to a new block, so the caller's array keeps its order.
    EXPECT_EQ(rows[0], 1);
}

TEST(QVXImage, SwapBytesReversesPixelsAndSwapsKnownCodes)
{
    struct Case {
        uint32_t format;
        uint32_t swappedFormat;
    };
    const Case cases[] = {
        { kQVXPixelFormatARGB, kQVXPixelFormatBGRA },
        { kQVXPixelFormatBGRA, kQVXPixelFormatARGB },
        { kQVXPixelFormatRGBA, kQVXPixelFormatRGBA },
    };
    for (const Case& c : cases) {
        Pixel pixel = { 1, 2, 3, 4 };
        QVXImage image(1, 1, c.format, 4, pixel.data());
        image.swapBytes();
        EXPECT_EQ(pixel, (Pixel { 4, 3, 2, 1 }));
        EXPECT_EQ(image.m_pixelFormat, c.swappedFormat);
        // Reversing twice must restore both the bytes and the format code.
        image.swapBytes();
        EXPECT_EQ(pixel, (Pixel { 1, 2, 3, 4 }));
        EXPECT_EQ(image.m_pixelFormat, c.format);
    }
}

TEST(QVXImage, BlitOntoNeverWritesPastTheDestination)
{
    QVXImage source(4, 4, kQVXPixelFormatBGRA, 4, nullptr);
    std::fill(source.m_data, source.m_data + source.getSizeInBytes(), 9);
    // The source holds 64 bytes and this destination only 8, so the copy must stop after 8.
    QVXImage small(2, 1, kQVXPixelFormatBGRA, 4, nullptr);
    source.blitOnto(&small);
    EXPECT_EQ(pixelAt(small, 1, 0), (Pixel { 9, 9, 9, 9 }));

    QVXImage large(8, 8, kQVXPixelFormatBGRA, 4, nullptr);
    source.blitOnto(&large);
    // The 64 source bytes fill two destination rows of 32 bytes, so byte 63 is the last one
    // written and byte 64 is still 0.
    EXPECT_EQ(large.m_data[63], 9);
    EXPECT_EQ(large.m_data[64], 0);
}

// Alpha 0 keeps the colours, 255 replaces them and 128 mixes them. In the third case source 0
// gives 100 * 127 / 255 = 49.8, cut to 49, and source 30 gives (12700 + 3840) / 255 = 64.9, cut to
// 64. The last case has an unsupported destination format, so even its alpha byte stays 100.
TEST(QVXImage, AlphaBlitBlendsEachFormatPair)
{
    struct Case {
        uint32_t destinationFormat;
        uint32_t sourceFormat;
        Pixel source;
        Pixel expected;
    };
    // Destination pixel bytes are always 100, 100, 100, 100.
    const Case cases[] = {
        { kQVXPixelFormatBGRA, kQVXPixelFormatBGRA, { 10, 20, 30, 0 }, { 100, 100, 100, 255 } },
        { kQVXPixelFormatBGRA, kQVXPixelFormatBGRA, { 10, 20, 30, 255 }, { 10, 20, 30, 255 } },
        { kQVXPixelFormatBGRA, kQVXPixelFormatBGRA, { 200, 0, 30, 128 }, { 150, 49, 64, 255 } },
        { kQVXPixelFormatBGRA, kQVXPixelFormatRGBA, { 255, 10, 20, 30 }, { 30, 20, 10, 255 } },
        { kQVXPixelFormatBGRA, kQVXPixelFormatARGB, { 10, 20, 30, 255 }, { 30, 20, 10, 255 } },
        { kQVXPixelFormatARGB, kQVXPixelFormatARGB, { 10, 20, 30, 255 }, { 255, 10, 20, 30 } },
        { kQVXPixelFormatARGB, kQVXPixelFormatRGBA, { 255, 10, 20, 30 }, { 255, 10, 20, 30 } },
        { kQVXPixelFormatRGBA, kQVXPixelFormatRGBA, { 255, 10, 20, 30 }, { 100, 100, 100, 100 } },
    };
    for (const Case& c : cases) {
        Pixel destinationPixel = { 100, 100, 100, 100 };
        Pixel sourcePixel = c.source;
        QVXImage destination(1, 1, c.destinationFormat, 4, destinationPixel.data());
        QVXImage source(1, 1, c.sourceFormat, 4, sourcePixel.data());
        tagQVXRect rect = QVXRectCreate(0, 0, 1, 1);
        destination.alphaBlit(&source, &rect);
        EXPECT_EQ(destinationPixel, c.expected) << std::hex << c.destinationFormat << " over " << c.sourceFormat;
    }
}

TEST(QVXImage, AlphaBlitClipsToBothImages)
{
    QVXImage destination(4, 2, kQVXPixelFormatBGRA, 4, nullptr);
    QVXImage source(3, 1, kQVXPixelFormatBGRA, 4, nullptr);
    // Column 0 is opaque white and the others differ from it, so the result shows which source
    // column was used.
    for (unsigned x = 0; x < 3; ++x)
        std::fill(source.m_data + x * 4, source.m_data + x * 4 + 4, static_cast<unsigned char>(x == 0 ? 255 : 50));

    // Left of the image: the source's column 0 lands on column 0.
    tagQVXRect left = QVXRectCreate(-2, 0, 4, 1);
    // The rectangle spans columns -2 to 1 and is clipped to 0 and 1, which leaves column 2
    // untouched.
    destination.alphaBlit(&source, &left);
    EXPECT_EQ(pixelAt(destination, 0, 0), (Pixel { 255, 255, 255, 255 }));
    EXPECT_EQ(pixelAt(destination, 2, 0), (Pixel { 0, 0, 0, 0 }));

    // Larger than the source: only the source's own pixels are read.
    QVXImage target(4, 2, kQVXPixelFormatBGRA, 4, nullptr);
    tagQVXRect whole = QVXRectCreate(0, 0, 100, 100);
    target.alphaBlit(&source, &whole);
    // The source has 3 columns and 1 row, so column 2 is the last one drawn; column 3 and row 1
    // stay zero.
    EXPECT_EQ(pixelAt(target, 2, 0)[3], 255);
    EXPECT_EQ(pixelAt(target, 3, 0), (Pixel { 0, 0, 0, 0 }));
    EXPECT_EQ(pixelAt(target, 0, 1), (Pixel { 0, 0, 0, 0 }));

    // Lies wholly outside the 4 by 2 target, so the clipped rectangle is empty and the call
    // returns without drawing.
    tagQVXRect outside = QVXRectCreate(10, 10, 2, 2);
    target.alphaBlit(&source, &outside);
}

TEST(QVXImage, PixelBufferViewsTheSameMemory)
{
    QVXImage empty;
    EXPECT_THROW(empty.getPixelBuffer(), std::runtime_error);
    EXPECT_FALSE(empty.m_pixelBuffer.has_value());

    QVXImage image(3, 2, kQVXPixelFormatBGRA, 4, nullptr);
    // This reference is to the image's single cached view, so it is checked before the ARGB
    // request below replaces that view.
    const QVXPixelBuffer& buffer = image.getPixelBuffer();
    EXPECT_EQ(buffer.data, image.m_data);
    EXPECT_EQ(buffer.rowBytes, 12u);
    EXPECT_EQ(buffer.pixelFormat, kQVXPixelFormatBGRA);

    const QVXPixelBuffer& argb = image.getPixelBufferWithPixelFormat(kQVXPixelFormatARGB);
    EXPECT_EQ(argb.pixelFormat, kQVXPixelFormatARGB);
    // The image is still BGRA, but getPixelBuffer returns the cached view with the format last
    // asked for.
    EXPECT_EQ(image.getPixelBuffer().pixelFormat, kQVXPixelFormatARGB);
    // destroy frees the pixels, so a view kept past it would dangle.
    image.destroy();
    EXPECT_FALSE(image.m_pixelBuffer.has_value());
}

} // namespace
