/*
 * Runs pictures of known colours through the encoder, decodes the samples again with TestDecoder
 * and compares single pixels, so that conversion, padding and parameter sets are checked together.
 * Other cases look at the samples' times, at bytes of the SPS and PPS, or at the errors for
 * refused input. The tests share smallSettings as a base to vary, and those that need output use
 * collectInto, whose copies outlive the handler call.
 */
#include "X264Encoder.h"

#include "MediaError.h"
#include "TestDecoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace media {
namespace {

using test::DecodedPicture;
using test::TestDecoder;

constexpr int kTicksPerSecond = 27000000;
// 1800000 ticks at the default time scale, which smallSettings keeps.
constexpr int64_t kFramePeriod = kTicksPerSecond / 15;

struct Encoded {
    std::vector<std::vector<uint8_t>> samples;
    std::vector<X264Encoder::Sample> info;
};

X264EncoderSettings smallSettings()
{
    X264EncoderSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.framesPerSecond = 15;
    return settings;
}

// The handler holds a reference, so the Encoded must outlive the encoder's last call. The bytes
// are copied because the sample's span does not last, and the stored span is cleared so that no
// test reads through it.
X264Encoder::SampleHandler collectInto(Encoded& encoded)
{
    return [&encoded](const X264Encoder::Sample& sample) {
        encoded.samples.emplace_back(sample.data.begin(), sample.data.end());
        encoded.info.push_back(sample);
        encoded.info.back().data = {};
    };
}

// A frame of one colour in the given byte order, rows padded to rowBytes.
std::vector<uint8_t> solidFrame(std::array<uint8_t, 4> pixel, int bytesPerPixel, int width, int height, int rowBytes)
{
    // 0xEE marks row padding, so a converter that took it for pixels would change the colour.
    std::vector<uint8_t> frame(size_t(rowBytes) * height, 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::copy(pixel.begin(), pixel.begin() + bytesPerPixel, frame.begin() + y * rowBytes + x * bytesPerPixel);
    return frame;
}

// Compares blue, green and red, each within 8 to allow for lossy coding and chroma rounding; alpha
// is ignored. x and y must lie inside the picture.
bool closeTo(const DecodedPicture& picture, int x, int y, std::array<int, 3> bgr)
{
    const uint8_t* p = picture.bgra.data() + (size_t(y) * picture.width + x) * 4;
    for (int i = 0; i < 3; ++i)
        if (std::abs(p[i] - bgr[i]) > 8)
            return false;
    return true;
}

TEST(X264Encoder, SamplesDecodeInEveryPixelLayout)
{
    struct Case {
        const char* name;
        uint32_t pixelFormat;
        std::array<uint8_t, 4> pixel; // orange: red 230, green 120, blue 40
        int bytesPerPixel;
        int rowBytes;
    };
    const Case cases[] = {
        { "BGRA", X264Encoder::kPixelFormatBGRA, { 40, 120, 230, 255 }, 4, 64 * 4 },
        { "BGRA padded rows", X264Encoder::kPixelFormatBGRA, { 40, 120, 230, 255 }, 4, 64 * 4 + 32 },
        { "RGBA", X264Encoder::kPixelFormatRGBA, { 230, 120, 40, 255 }, 4, 64 * 4 },
        { "ARGB", X264Encoder::kPixelFormatARGB, { 255, 230, 120, 40 }, 4, 64 * 4 },
        { "'ARGB'", X264Encoder::kPixelFormatARGBCode, { 255, 230, 120, 40 }, 4, 64 * 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Encoded encoded;
        X264Encoder encoder(smallSettings(), collectInto(encoded));
        const auto frame = solidFrame(c.pixel, c.bytesPerPixel, 64, 48, c.rowBytes);
        for (int i = 0; i < 3; ++i)
            encoder.encodeFrame(frame.data(), c.pixelFormat, c.rowBytes, i * kFramePeriod, (i + 1) * kFramePeriod);
        encoder.finalize();
        const auto pictures = TestDecoder::decodeH264(encoder.sps(), encoder.pps(), encoded.samples);
        ASSERT_EQ(pictures.size(), 3u);
        EXPECT_EQ(pictures[0].width, 64);
        EXPECT_EQ(pictures[0].height, 48);
        // Each case spells the same orange in its own byte order, so one expected value serves
        // them all.
        EXPECT_TRUE(closeTo(pictures[2], 31, 23, { 40, 120, 230 }));
    }
}

// An odd picture is encoded at the even size above it with its last column
// and row repeated, read from rows that end where the caller's memory does.
// (The width is kept at a multiple of 8 once even: the test decoder's
// conversion leaves the columns past the last multiple of 8 black.)
TEST(X264Encoder, OddSizesRepeatTheirLastColumnAndRow)
{
    // The coded size is 72 by 38, so column 71 and row 37 exist only as repeats.
    constexpr int kWidth = 71, kHeight = 37;
    X264EncoderSettings settings = smallSettings();
    settings.width = kWidth;
    settings.height = kHeight;
    // Orange, a blue stripe on the right and a green one at the bottom,
    // each wide enough that no transform block mixes colours.
    std::vector<uint8_t> frame = solidFrame({ 40, 120, 230, 255 }, 4, kWidth, kHeight, kWidth * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* pixel = frame.data() + (size_t(y) * kWidth + x) * 4;
            // Green is tested first and takes the corner, so the blue checks read row 10 and the
            // green ones column 20, away from it.
            if (y >= 32)
                std::copy_n(std::array<uint8_t, 4> { 40, 200, 40, 255 }.begin(), 4, pixel);
            else if (x >= 64)
                std::copy_n(std::array<uint8_t, 4> { 230, 60, 20, 255 }.begin(), 4, pixel);
        }
    Encoded encoded;
    X264Encoder encoder(settings, collectInto(encoded));
    for (int i = 0; i < 3; ++i)
        encoder.encodeFrame(frame.data(), X264Encoder::kPixelFormatBGRA, kWidth * 4, i * kFramePeriod, (i + 1) * kFramePeriod);
    encoder.finalize();
    const auto pictures = TestDecoder::decodeH264(encoder.sps(), encoder.pps(), encoded.samples);
    ASSERT_EQ(pictures.size(), 3u);
    ASSERT_EQ(pictures[2].width, kWidth + 1);
    ASSERT_EQ(pictures[2].height, kHeight + 1);
    EXPECT_TRUE(closeTo(pictures[2], 20, 10, { 40, 120, 230 }));
    for (const int x : { 64, kWidth - 1, kWidth })
        EXPECT_TRUE(closeTo(pictures[2], x, 10, { 230, 60, 20 })) << "column " << x;
    for (const int y : { 32, kHeight - 1, kHeight })
        EXPECT_TRUE(closeTo(pictures[2], 20, y, { 40, 200, 40 })) << "row " << y;
}

TEST(X264Encoder, PackedYuvInputDecodes)
{
    // Mid grey: Y 128, U and V neutral.
    struct Case {
        uint32_t pixelFormat;
        std::array<uint8_t, 4> pair;
    };
    for (const Case c : { Case { X264Encoder::kPixelFormatUYVY, { 128, 128, 128, 128 } },
                          Case { X264Encoder::kPixelFormatYUYV, { 128, 128, 128, 128 } } }) {
        Encoded encoded;
        X264Encoder encoder(smallSettings(), collectInto(encoded));
        // solidFrame gets a pair as its pixel: 32 pairs of 4 bytes make 64 pixels, and a row is 64
        // * 2 = 128 bytes.
        const auto frame = solidFrame(c.pair, 4, 32, 48, 64 * 2);
        encoder.encodeFrame(frame.data(), c.pixelFormat, 64 * 2, 0, kFramePeriod);
        encoder.finalize();
        const auto pictures = TestDecoder::decodeH264(encoder.sps(), encoder.pps(), encoded.samples);
        ASSERT_EQ(pictures.size(), 1u);
        // Y 128 in video range is (128 - 16) * 255 / 219, about 130, in each colour.
        EXPECT_TRUE(closeTo(pictures[0], 10, 10, { 130, 130, 130 }));
    }
}

TEST(X264Encoder, SamplesCarryTimesInPresentationOrder)
{
    Encoded encoded;
    X264EncoderSettings settings = smallSettings();
    settings.keyFrameInterval = 4;
    X264Encoder encoder(settings, collectInto(encoded));
    std::vector<uint8_t> frame(64 * 48 * 4);
    int64_t time = 0;
    for (int i = 0; i < 9; ++i) {
        // A small square moving over a still background: no scene cuts.
        std::fill(frame.begin(), frame.end(), 90);
        // The square is 8 pixels wide and moves 4 pixels a frame, so at frame 8 it covers columns
        // 32 to 39. Refilling the buffer each time works because encodeFrame has copied it.
        for (int y = 8; y < 16; ++y)
            std::fill_n(frame.begin() + y * 64 * 4 + i * 4 * 4, 8 * 4, 220);
        // Frame 4 lasts three periods, so a duration taken from the frame rate instead of from end
        // - start would be caught.
        const int64_t periods = i == 4 ? 3 : 1;
        encoder.encodeFrame(frame.data(), X264Encoder::kPixelFormatBGRA, 64 * 4, time, time + periods * kFramePeriod);
        time += periods * kFramePeriod;
    }
    encoder.finalize();

    ASSERT_EQ(encoded.info.size(), 9u);
    int64_t expectedPts = 0;
    for (size_t i = 0; i < encoded.info.size(); ++i) {
        const auto& sample = encoded.info[i];
        EXPECT_EQ(sample.pts, expectedPts) << i;
        EXPECT_EQ(sample.dts, sample.pts) << i;
        EXPECT_EQ(sample.duration, (i == 4 ? 3 : 1) * kFramePeriod) << i;
        EXPECT_EQ(sample.isSync, i % 4 == 0) << i;
        // Sample 5 is thus expected at 7 periods, after four single ones and the triple one.
        expectedPts += sample.duration;
    }
}

TEST(X264Encoder, ParameterSetsFollowProfileAndLevel)
{
    struct Case {
        H264Profile profile;
        int level;
        uint8_t profileIdc;
        uint8_t levelIdc;
    };
    const Case cases[] = {
        { H264Profile::Baseline, 31, 66, 31 },
        { H264Profile::Baseline, 41, 66, 41 },
        { H264Profile::Main, 0, 77, 0 },
        { H264Profile::High, 40, 100, 40 },
    };
    for (const Case& c : cases) {
        X264EncoderSettings settings = smallSettings();
        settings.profile = c.profile;
        settings.level = c.level;
        // The parameter sets are there once the codec is open, so no frame and no handler are
        // needed.
        X264Encoder encoder(settings, nullptr);
        ASSERT_GE(encoder.sps().size(), 4u);
        // The low five bits of the first byte are the NAL unit type: 7 for SPS, 8 for PPS. In the
        // SPS, byte 1 is the profile and byte 3 the level, hence the check for at least 4 bytes.
        EXPECT_EQ(encoder.sps()[0] & 0x1F, 7);
        EXPECT_EQ(encoder.pps()[0] & 0x1F, 8);
        EXPECT_EQ(encoder.sps()[1], c.profileIdc);
        // Level 0 leaves the choice to the encoder, so there is no value to compare.
        if (c.level) {
            EXPECT_EQ(encoder.sps()[3], c.levelIdc);
        }
    }
}

TEST(X264Encoder, RefusesWhatItCannotEncode)
{
    // 16385 is the first width past the limit, and 0xFFFFFFFF would wrap to 0 if rounded up to
    // even.
    for (const uint32_t width : { 0u, 16385u, 0xFFFFFFFFu }) {
        X264EncoderSettings unusable = smallSettings();
        unusable.width = width;
        EXPECT_THROW(X264Encoder(unusable, nullptr), MediaError) << width;
    }

    X264Encoder encoder(smallSettings(), nullptr);
    std::vector<uint8_t> frame(64 * 48 * 4);
    try {
        encoder.encodeFrame(frame.data(), 0x79343230 /* 'y420' */, 64 * 4, 0, kFramePeriod);
        FAIL() << "planar input accepted";
    } catch (const MediaError& error) {
        // Other refusals throw MediaError too, so the text shows that the format was the reason.
        EXPECT_NE(std::string(error.what()).find("X264Encoder: unsupported pixel format"), std::string::npos);
    }
    EXPECT_THROW(encoder.encodeFrame(frame.data(), X264Encoder::kPixelFormatBGRA, 64 * 4, 5, 5), MediaError);
}

} // namespace
} // namespace media
