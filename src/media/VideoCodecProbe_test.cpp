/*
 * Has the ffmpeg command line make small movies in a temporary folder, probes them and compares
 * codes and names as one joined text. A second test feeds the probe things that are no movie, and
 * movies cut short. The tests need ffmpeg on the search path, with the x264 and x265 encoders
 * built in.
 */
#include "VideoCodecProbe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace media {
namespace {

namespace fs = std::filesystem;

// Files a person might bring, made by ffmpeg itself, and files that only
// pretend to be movies: the probe reads them all without harm.
class VideoCodecProbeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process ID keeps runs at the same time apart. The tests of the suite share the
        // folder, so a file name used twice overwrites the earlier file.
        folder_ = fs::temp_directory_path() / ("codec-probe-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    static std::string make(const std::string& name, const std::string& arguments)
    {
        const std::string path = (folder_ / name).string();
        // A shell runs this, so the path is quoted, while the arguments go in as they are because
        // they hold several options. -y keeps ffmpeg from asking before it overwrites.
        const std::string command = "ffmpeg -v error -y " + arguments + " '" + path + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }
    static std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = (folder_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string codes(const std::string& path)
    {
        // Two streams read like "avc1/H.264,rle /Animation", and none gives an empty text. The
        // code keeps its trailing space, since it has four characters.
        std::string joined;
        for (const VideoCodecProbe::Stream& stream : VideoCodecProbe::videoStreams(path))
            joined += (joined.empty() ? "" : ",") + stream.fourCharacterCode + "/" + stream.displayName;
        return joined;
    }

    static inline fs::path folder_;
};

// Five frames of a test pattern: half a second at 10 a second. The trailing space matters, because
// the cases append further options directly.
const std::string picture = "-f lavfi -i testsrc=s=160x90:r=10:d=0.5 ";

TEST_F(VideoCodecProbeTest, NamesEachVideoStreamLeavingCoverPicturesOut)
{
    // The cover has to exist before the table is built, as the song.m4a entry takes its path as an
    // input.
    const std::string cover = make("cover.png", "-f lavfi -i color=c=blue:s=64x64 -frames:v 1");
    const struct {
        std::string name;
        std::string arguments;
        std::string expected;
    } cases[] = {
        { "h264.mp4", picture + "-c:v libx264 -preset ultrafast", "avc1/H.264" },
        { "hevc.mov", picture + "-c:v libx265 -preset ultrafast -tag:v hvc1 -x265-params log-level=none",
          "hvc1/H.265 / HEVC (High Efficiency Video Coding)" },
        { "animation.mov", picture + "-c:v qtrle", "rle /Animation" },
        // An elementary stream has no container tag: the movie file's tag stands in.
        { "raw.h264", picture + "-c:v libx264 -preset ultrafast -f h264", "avc1/H.264" },
        { "sound.m4a", "-f lavfi -i sine=d=0.5 -c:a aac", "" },
        { "song.m4a", "-f lavfi -i sine=d=0.5 -i '" + cover + "' -map 0 -map 1 -c:a aac -c:v png -disposition:v attached_pic",
          "" },
        { "two.mov", picture + "-f lavfi -i testsrc=s=80x60:r=10:d=0.5 -map 0 -map 1 -c:v:0 libx264 -c:v:1 qtrle",
          "avc1/H.264,rle /Animation" },
    };
    // Files are made one at a time just before they are probed, and the name tells which case
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(codes(make(c.name, c.arguments)), c.expected) << c.name;
}

TEST_F(VideoCodecProbeTest, WhatIsNoMovieHasNoStreams)
{
    const std::string movie = make("whole.mp4", picture + "-c:v libx264 -preset ultrafast");
    std::ifstream in(movie, std::ios::binary);
    // The whole movie is held in memory so that the last loop can write prefixes of it as files of
    // their own. It has one video stream, so a prefix may yield that one or none.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A playlist that would send the probe elsewhere than the file itself.
    const std::string playlist = write("list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nhttp://127.0.0.1:9/a.ts\n"
                                                    "#EXT-X-ENDLIST\n");
    // The missing file is never created, and the folder is passed as if it were a file. The
    // playlist itself is local, but its only segment has an http address, which the probe's
    // whitelist does not admit.
    for (const std::string& path : { write("text.mp4", "not a movie\n"), write("empty.mp4", ""),
                                     (folder_ / "missing.mp4").string(), folder_.string(), playlist })
        EXPECT_EQ(codes(path), "") << path;
    // Cut short anywhere, the rest is read or refused, never overrun.
    for (const size_t length : { size_t(8), size_t(64), bytes.size() / 3, bytes.size() - 16 })
        EXPECT_LE(VideoCodecProbe::videoStreams(write("cut" + std::to_string(length) + ".mp4", bytes.substr(0, length))).size(), 1u);
}

} // namespace
} // namespace media
