/*
 * Runs the built plox-tool as a separate process and checks its decode command from the outside.
 * One test encodes three known QVX2 frames with the library's writer, lets the tool turn them into
 * PNG files and compares sample pixels with the source; the other expects a recording without such
 * a track to be refused. bgraFrame serves both for encoding and for comparing, so it must give the
 * same bytes whenever it gets the same shift.
 */
#include "PngData.h"
#include "PngDecoder.h"
#include "QVX2Track.h"
#include "Writer.h"

#include "MediaProbe.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using ploxtesting::runCommand;
using ploxtesting::ScratchFolder;

constexpr int kWidth = 40, kHeight = 24;

std::vector<std::uint8_t> bgraFrame(int shift)
{
    std::vector<std::uint8_t> frame(kWidth * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            std::uint8_t* p = &frame[std::size_t((y * kWidth + x) * 4)];
            // The highest blue is 40 + 4 * 39 + 20 = 216 for the last column and the largest shift
            // used, so no value wraps; a shift above 59 would.
            p[0] = std::uint8_t(40 + 4 * x + shift);  // blue
            p[1] = std::uint8_t(60 + 5 * y);
            p[2] = std::uint8_t(200 - 3 * x);  // red
            p[3] = 0xFF;
        }
    return frame;
}

TEST(DecodeCommand, WritesEveryFrameOfTheScreenTrackAsPng)
{
    ScratchFolder scratch;
    const auto path = scratch.file("screen.plox");
    {
        auto writer = PLOX::Writer::create(path, PLOX::CreatorAttributes("Halvorn", "1.0"));
        auto track = writer->createQVX2Track(kWidth, kHeight, 15, PLOX::TrackTagScreen);
        for (int f = 0; f < 3; ++f)
            track->encodeFrame(bgraFrame(10 * f).data(), 1, 0, -1);
        // The tool opens the file by its path, so the recording must be closed before the command
        // runs.
        writer->close();
    }
    int status = -1;
    const auto output = runCommand(std::string(PLOX_TOOL_PATH) + " decode " + path + " " + scratch.file("frames"), &status);
    ASSERT_EQ(status, 0) << output;
    for (int f = 0; f < 3; ++f) {
        std::ifstream file(scratch.file("frames/frame00000" + std::to_string(f) + ".png"), std::ios::binary);
        auto png = std::make_shared<PLOX::PngData>(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {}));
        const auto image = PLOX::PngDecoder::decode(png);
        ASSERT_TRUE(image) << "frame " << f;
        const auto expected = bgraFrame(10 * f);
        const std::uint8_t* pixel = image->pixels().data();
        // Red and blue trade places between the track's BGRA and the PNG's RGBA.
        EXPECT_NEAR(pixel[0], expected[2], 6);
        // Only blue carries the shift: 40, 50 and 60 for the three frames. The step of 10 is wider
        // than the tolerance of 6, so frames written in the wrong order fail here.
        EXPECT_NEAR(pixel[2], expected[0], 6);
        // Green is byte 1 in both orders. This is the last pixel, where the value is 60 + 5 * 23 =
        // 175, so a picture cut short shows up.
        EXPECT_NEAR(pixel[4 * (kWidth * kHeight - 1) + 1], expected[4 * (kWidth * kHeight - 1) + 1], 6);
    }
}

TEST(DecodeCommand, RefusesARecordingWithoutScreenTrack)
{
    ScratchFolder scratch;
    const auto path = scratch.file("h264.plox");
    int status = -1;
    runCommand(std::string(PLOX_TOOL_PATH) + " write --seconds 1 " + path, &status);
    ASSERT_EQ(status, 0);
    const auto output = runCommand(std::string(PLOX_TOOL_PATH) + " decode " + path + " " + scratch.file("out"), &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("no QVX2 screen track"), std::string::npos) << output;
}

} // namespace
