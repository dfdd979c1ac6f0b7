/*
 * Checks the packed-pixel reading of MediaFileReader against a real screen capture: the byte count
 * of a frame in several formats, and the requests that must end in a MediaError.
 */
#include "MediaFileReader.h"

#include "MediaError.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

using media::MediaFileReader;

const std::string kCapture = std::string(TAVRIN_MEDIA_DIR) + "/screen-browser.mkv";

// Rows are as long as the format needs, whatever its bits per pixel.
TEST(MediaFileReader, FramesHoldWholeRowsOfEveryPackedFormat)
{
    struct Case {
        AVPixelFormat format;
        int bytesPerPixel;
    };
    // At 33 pixels wide, RGB555 taken as 15 bits would give 61 bytes a row; the two bytes a pixel
    // it fills give 66, or 462 for seven rows.
    const Case cases[] = {{AV_PIX_FMT_BGRA, 4}, {AV_PIX_FMT_RGB24, 3}, {AV_PIX_FMT_RGB565LE, 2},
                          {AV_PIX_FMT_RGB555LE, 2}, {AV_PIX_FMT_GRAY8, 1}};
    for (const Case& c : cases) {
        const auto frames = MediaFileReader::videoFrames(kCapture, c.format, 33, 7, 1);
        ASSERT_EQ(frames.size(), 1u) << av_get_pix_fmt_name(c.format);
        EXPECT_EQ(frames[0].size(), size_t(33 * 7 * c.bytesPerPixel)) << av_get_pix_fmt_name(c.format);
    }
}

TEST(MediaFileReader, RefusesWhatItCannotRead)
{
    // YUV420P has three planes, so it cannot be packed pixels.
    EXPECT_THROW(MediaFileReader::videoFrames(kCapture, AV_PIX_FMT_YUV420P, 32, 32, 1), media::MediaError);
    EXPECT_THROW(MediaFileReader::videoFrames(kCapture, AV_PIX_FMT_BGRA, 0, 32, 1), media::MediaError);
    EXPECT_THROW(MediaFileReader::videoFrames("/nonexistent.mkv", AV_PIX_FMT_BGRA, 32, 32, 1), media::MediaError);
}

} // namespace
