/*
 * Tests the tool's record, recover, streams and decode commands on real recordings, most of them
 * of the synthetic screen in real time. Recordings are ended normally, paused, killed with SIGKILL
 * or starved of disk space, and the result is checked with FFmpeg and, for QVX2, by comparing
 * decoded pictures with a freshly drawn pattern. The recovery tests share one path: record,
 * interrupt, run recover on the data file and its .bif index, then examine the new file.
 * recordThenKill supplies the last time the tool reported, which sets how much must survive.
 */
#include "MediaProbe.h"
#include "PngData.h"
#include "PngDecoder.h"
#include "ScratchFolder.h"
#include "SyntheticScreenSource.h"
#include "VideoFrame.h"
#include "Writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using ploxtesting::MediaProbe;
using ploxtesting::runCommand;
using ploxtesting::ScratchFolder;

// One frame at 15 frames a second, about 0.067 s, used as the largest allowed gap between sound
// and picture.
constexpr double kFrameSeconds = 1.0 / 15;
// Small enough that encoding keeps up with real time on a busy machine.
const std::string kSize = " --size 640x360 ";

std::string ploxTool(const std::string& arguments, int* status)
{
    return runCommand(std::string(PLOX_TOOL_PATH) + " " + arguments, status);
}

// Keeps the probe's stream order, so an index here names the same stream as in
// MediaProbe::streams.
std::vector<double> durations(const std::string& path)
{
    std::vector<double> seconds;
    for (const auto& stream : MediaProbe::streams(path))
        seconds.push_back(std::stod(stream.at("duration")));
    return seconds;
}

// Expects exactly one H.264 and one stereo AAC stream, in that order. A failed ASSERT leaves only
// this helper, not the calling test, and keeps the indexing below within range.
void expectPlaysInStep(const std::string& path, double seconds, double tolerance)
{
    EXPECT_EQ(MediaProbe::probeErrors(path), "");
    EXPECT_EQ(MediaProbe::decodeErrors(path), "");
    const auto streams = MediaProbe::streams(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("codec_name"), "h264");
    EXPECT_EQ(streams[1].at("codec_name"), "aac");
    EXPECT_EQ(streams[1].at("channels"), "2");
    const auto lengths = durations(path);
    EXPECT_NEAR(lengths[0], seconds, tolerance);
    EXPECT_NEAR(lengths[1], seconds, tolerance);
    // The two checks above would let 9.85 s and 10.15 s pass for a 10 s recording with tolerance
    // 0.2; this one holds the tracks to each other.
    EXPECT_NEAR(lengths[0], lengths[1], kFrameSeconds) << "audio and video out of step";
}

TEST(PloxToolRecord, TenSecondsOfScreenMixedAudioAndCamera)
{
    ScratchFolder scratch;
    const auto path = scratch.file("ten.plox");
    int status = -1;
    const auto output = ploxTool("record --seconds 10 --camera" + kSize + path, &status);
    ASSERT_EQ(status, 0) << output;
    expectPlaysInStep(path, 10, 0.2);
    EXPECT_FALSE(std::filesystem::exists(path + ".bif"));

    // The camera goes to a file of its own, named after the recording: ten.plox gives
    // ten-camera.plox. That is why the main file still has just two streams.
    const auto camera = scratch.file("ten-camera.plox");
    EXPECT_EQ(MediaProbe::decodeErrors(camera), "");
    const auto streams = MediaProbe::streams(camera);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].at("width"), "1024");
    EXPECT_NEAR(durations(camera)[0], 10, 0.2);
    EXPECT_FALSE(std::filesystem::exists(camera + ".bif"));
}

TEST(PloxToolRecord, PausedSpanIsLeftOutOfEveryTrack)
{
    ScratchFolder scratch;
    const auto path = scratch.file("paused.plox");
    int status = -1;
    const auto output = ploxTool("record --seconds 4 --pause-at 1 --resume-at 2" + kSize + path, &status);
    ASSERT_EQ(status, 0) << output;
    // Four seconds less the paused one from 1 s to 2 s leave 3 s.
    expectPlaysInStep(path, 3, 0.2);
}

// What a recording printed before it was killed, and the seconds it last reported.
struct KilledRecording {
    std::string output;
    double lastReported = 0;
};

// Starts a 60 s recording in a child process, reads its reports through a pipe and kills it in the
// middle. It goes through fork and exec, not a shell, so that the signal hits the tool itself. The
// size for QVX2 must agree with kQVX2Width and kQVX2Height, which the picture comparison uses.
KilledRecording recordThenKill(const std::string& path, double killAfterSeconds, bool screenAsQVX2 = false)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        if (screenAsQVX2)
            execl(PLOX_TOOL_PATH, PLOX_TOOL_PATH, "record", "--seconds", "60", "--size", "320x240", "--qvx2",
                  path.c_str(), static_cast<char*>(nullptr));
        else
            execl(PLOX_TOOL_PATH, PLOX_TOOL_PATH, "record", "--seconds", "60", "--size", "640x360", path.c_str(),
                  static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit leaves at once, without running the exit handlers or
        // flushing the buffers copied from the test process.
        _exit(127);
    }
    // With its own write end still open, the parent would never see the end of the pipe if the
    // child stopped early.
    close(pipeEnds[1]);
    // The time to kill counts from the first report, as a busy machine may take
    // long to start the recording at all.
    using Clock = std::chrono::steady_clock;
    // At first this is the 60 s allowed for a start; the first report replaces it with the moment
    // to kill.
    auto deadline = Clock::now() + std::chrono::seconds(60);
    bool reporting = false;
    KilledRecording killed;
    char buffer[4096];
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        pollfd readable{pipeEnds[0], POLLIN, 0};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // The cast cuts off fractions of a millisecond, so one is added; otherwise the last
        // fraction would be spent in calls with a zero timeout.
        if (poll(&readable, 1, int(wait) + 1) > 0) {
            const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
            // Zero means the child closed its output, so it ended by itself; the status check
            // after the loop then fails the test.
            if (got <= 0)
                break;
            killed.output.append(buffer, size_t(got));
            // The search covers all the output so far, as one read may end in the middle of the
            // word. Reading goes on after the first report, so the child does not block on a full
            // pipe.
            if (!reporting && killed.output.find("recorded ") != std::string::npos) {
                reporting = true;
                deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(killAfterSeconds));
            }
        }
    }
    kill(child, SIGKILL);
    int status = 0;
    // Collects the child, so that no zombie stays behind and its files have no writer left when
    // recovery begins.
    waitpid(child, &status, 0);
    close(pipeEnds[0]);
    // Any other ending, such as a normal exit or the 127 of a failed exec, means the recording was
    // not interrupted as intended.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << killed.output;
    // The last report counts, and "recorded " is 9 characters long: "recorded 2.40 s" gives 2.4.
    // Without a report the value stays 0, which callers refuse. Text still in the pipe at the kill
    // is not read, so the value can only lag behind.
    const auto last = killed.output.rfind("recorded ");
    if (last != std::string::npos)
        killed.lastReported = std::stod(killed.output.substr(last + 9));
    return killed;
}

// A recording killed at any moment is rebuilt from what it left: a file that
// plays and holds all but at most the last second of what was captured.
TEST(PloxToolRecord, KilledRecordingIsRecoveredToItsLastSecond)
{
    // Several moments are tried, so the kill falls at different distances from the last finished
    // chunk.
    for (const double killAt : {1.5, 3.2, 5.7}) {
        SCOPED_TRACE("killed after " + std::to_string(killAt) + " s");
        ScratchFolder scratch;
        const auto path = scratch.file("killed.plox");
        const auto killed = recordThenKill(path, killAt);
        ASSERT_GT(killed.lastReported, 0) << killed.output;
        // Both sums are taken before recovery and compared afterwards, as recovery must only read
        // its two inputs.
        const auto data = runCommand("cat " + path + " | md5sum");
        const auto index = runCommand("cat " + path + ".bif | md5sum");

        const auto recovered = scratch.file("recovered.plox");
        int status = -1;
        const auto output = ploxTool("recover " + path + " " + path + ".bif " + recovered, &status);
        ASSERT_EQ(status, 0) << output;
        EXPECT_NE(output.find("progress 100%"), std::string::npos) << output;
        EXPECT_EQ(runCommand("cat " + path + " | md5sum"), data) << "the data file was changed";
        EXPECT_EQ(runCommand("cat " + path + ".bif | md5sum"), index) << "the backup index was changed";

        EXPECT_EQ(MediaProbe::probeErrors(recovered), "");
        EXPECT_EQ(MediaProbe::decodeErrors(recovered), "");
        // What lies in a track's last, unfinished chunk (a second at most) is lost.
        for (const double seconds : durations(recovered))
            EXPECT_GE(seconds, killed.lastReported - 1.0) << killed.output;
    }
}

// A disk that fills up while recording: the failure is told and nothing
// claims the recording was made; the backup index rebuilds what reached the disk.
TEST(PloxToolRecord, FileSizeLimitIsToldAndWhatReachedTheDiskIsRecovered)
{
    ScratchFolder scratch;
    const auto path = scratch.file("full.plox");
    int status = -1;
    // 64 blocks of 512 bytes hold about half of these three seconds; with
    // SIGXFSZ ignored the limit shows as failing writes, as a full disk does.
    const auto output = runCommand("ulimit -f 64; trap '' XFSZ; exec " + std::string(PLOX_TOOL_PATH) +
                                       " record --seconds 3 --size 64x64 " + path,
                                   &status);
    EXPECT_NE(status, 0) << output;
    EXPECT_NE(output.find("File too large"), std::string::npos) << output;
    // The word belongs to a closing message of the form "recorded ... into FILE", which must not
    // appear after a failure.
    EXPECT_EQ(output.find(" into "), std::string::npos) << output;
    // The limit is 64 * 512 = 32768 bytes, so a larger file would mean that it had not taken
    // effect.
    EXPECT_LE(std::filesystem::file_size(path), 64u * 512u);
    ASSERT_TRUE(std::filesystem::exists(path + ".bif"));

    const auto recovered = scratch.file("recovered.plox");
    const auto recovery = ploxTool("recover " + path + " " + path + ".bif " + recovered, &status);
    ASSERT_EQ(status, 0) << recovery;
    EXPECT_EQ(MediaProbe::probeErrors(recovered), "");
    EXPECT_EQ(MediaProbe::decodeErrors(recovered), "");
}

TEST(PloxToolStreams, ListsTheStreamsAppendedToARecording)
{
    ScratchFolder scratch;
    const auto path = scratch.file("streams.plox");
    int status = -1;
    ASSERT_EQ((ploxTool("record --seconds 1 --size 64x64 --metadata-dir " + scratch.file("metadata") + " " + path,
                        &status),
               status),
              0);
    // Recording with a metadata folder does not yet put the streams into the file; they arrive
    // with the append below. This count of 0 proves that the later 2 comes from there.
    EXPECT_NE(ploxTool("streams " + path, &status).find("0 metadata streams"), std::string::npos);

    PLOX::Writer::appendMetaDataFiles(path, {scratch.file("metadata/cursorImageData.dat"),
                                             scratch.file("metadata/cursorOpacityData.dat")});
    const auto listed = ploxTool("streams " + path, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(listed.find("2b7b6af1-7a1f-11e2-83d0-0017f200be7f (cursor image): offset "), std::string::npos)
        << listed;
    EXPECT_NE(listed.find("(cursor opacity)"), std::string::npos) << listed;
    EXPECT_NE(listed.find("2 metadata streams"), std::string::npos) << listed;
    // The file must still be readable by FFmpeg with the streams added.
    EXPECT_EQ(MediaProbe::probeErrors(path), "");
}

constexpr std::uint32_t kQVX2Width = 320;
constexpr std::uint32_t kQVX2Height = 240;

// Counts all entries, not just PNG files, so a stray file in the folder also upsets the
// comparison. A missing folder throws.
std::size_t filesIn(const std::string& folder)
{
    const std::filesystem::directory_iterator entries(folder);
    return std::size_t(std::distance(begin(entries), end(entries)));
}

// Mean squared difference, colours only, between a decoded PNG (RGBA) and the synthetic
// screen's frame (BGRA).
double differenceFromPattern(const std::string& pngPath, const QVXImage& drawn)
{
    std::ifstream file(pngPath, std::ios::binary);
    auto png = std::make_shared<PLOX::PngData>(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {}));
    const auto image = PLOX::PngDecoder::decode(png);
    // A picture that does not decode or has the wrong size gives a value far above the limit of
    // 16, so it fails as a difference and is never indexed.
    if (!image || image->pixels().size() != std::size_t(drawn.m_width) * drawn.m_height * 4)
        return 1e9;
    const std::uint8_t* rgba = image->pixels().data();
    double squared = 0;
    for (std::size_t p = 0; p < std::size_t(drawn.m_width) * drawn.m_height; ++p)
        for (const int channel : {0, 1, 2})
            squared += std::pow(double(rgba[p * 4 + std::size_t(channel)]) -
                                    drawn.m_data[p * 4 + std::size_t(2 - channel)],
                                2);
    // The mean is taken over three colours per pixel, so an error of 4 levels everywhere gives 16,
    // the limit used below.
    return squared / double(drawn.m_width * drawn.m_height * 3);
}

// plox-tool decode gives one PNG for each frame of the screen track, showing the
// synthetic screen's pictures in order; a picture the machine was too busy to follow in time
// is held for a further frame, and of two pictures that fall in one frame period only the
// first is kept.
void expectEveryFrameDecodesToThePattern(const std::string& path, const std::string& frames)
{
    int status = -1;
    const auto decoded = ploxTool("decode " + path + " " + frames, &status);
    ASSERT_EQ(status, 0) << decoded;
    const auto packets = MediaProbe::packets(path, 0);
    ASSERT_FALSE(packets.empty());
    // One file for each packet in the container: decode may neither drop nor repeat a frame.
    ASSERT_EQ(filesIn(frames), packets.size());
    // Draws the pattern a second time, independently of the recording. Its size and rate must
    // match those given to the record command, or the pictures would differ.
    QVXCapture::SyntheticScreenSource pattern(QVXCapture::SyntheticScreenSource::Pattern::Screen, kQVX2Width,
                                              kQVX2Height, 15, true, false, nullptr);
    ASSERT_TRUE(pattern.open());
    QVXCapture::VideoFrame drawn;
    ASSERT_TRUE(pattern.read(drawn));
    for (std::size_t f = 0; f < packets.size(); ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame%06zu.png", f);
        double difference = differenceFromPattern(frames + name, *drawn.image);
        // The current picture is tried first, which accepts a held one, then up to three further
        // ones. For recorded pictures 0, 1, 1, 3 the third frame needs no read and the fourth
        // needs two. The pattern only moves forward, so frames out of order fail, and frame 0 must
        // match the first picture without any search.
        for (int read = 0; f > 0 && difference >= 16.0 && read < 3; ++read) {
            ASSERT_TRUE(pattern.read(drawn));
            difference = differenceFromPattern(frames + name, *drawn.image);
        }
        EXPECT_LT(difference, 16.0) << name;
    }
}

// Every frame the engine compressed decodes to the picture the synthetic screen drew.
TEST(PloxToolRecordQVX2, EveryFrameDecodesToTheScreenPattern)
{
    ScratchFolder scratch;
    const auto path = scratch.file("qvx2.plox");
    int status = -1;
    const auto output = ploxTool("record --seconds 3 --size 320x240 --qvx2 " + path, &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_FALSE(std::filesystem::exists(path + ".bif"));
    EXPECT_EQ(MediaProbe::probeErrors(path), "");
    const auto streams = MediaProbe::streams(path);
    ASSERT_EQ(streams.size(), 2u);
    // The stream is known by its tag here, and the pictures are checked through the tool's own
    // decode command instead of FFmpeg.
    EXPECT_EQ(streams[0].at("codec_tag_string"), "qvx2");
    EXPECT_EQ(streams[1].at("codec_name"), "aac");
    EXPECT_NEAR(durations(path)[0], 3, 0.2);
    expectEveryFrameDecodesToThePattern(path, scratch.file("frames"));
}

// The cursor goes into two stream files in the recording's own metadata
// folder; without one asked for, nothing is left beside the recording.
TEST(PloxToolRecordQVX2, CursorStreamsLieInTheRecordingsOwnMetadataFolder)
{
    ScratchFolder scratch;
    int status = -1;
    const auto output = ploxTool("record --seconds 1 --size 64x64 --unpaced --qvx2 --metadata-dir " +
                                     scratch.file("c-metadata") + " " + scratch.file("c.plox"),
                                 &status);
    ASSERT_EQ(status, 0) << output;
    // The second recording is the counterpart, made without a metadata folder, so that the checks
    // below cover both cases.
    const auto other = ploxTool("record --seconds 1 --size 64x64 --unpaced --qvx2 " + scratch.file("d.plox"), &status);
    ASSERT_EQ(status, 0) << other;
    EXPECT_FALSE(std::filesystem::exists(scratch.file("cursorImageData.dat"))) << "nothing beside the recordings";
    EXPECT_FALSE(std::filesystem::exists(scratch.file("cursorOpacityData.dat")));

    // The streams command also accepts a bare stream file, before it is appended to any recording.
    const auto images = ploxTool("streams " + scratch.file("c-metadata/cursorImageData.dat"), &status);
    EXPECT_EQ(status, 0) << images;
    EXPECT_NE(images.find("(cursor image)"), std::string::npos) << images;
    const auto opacity = ploxTool("streams " + scratch.file("c-metadata/cursorOpacityData.dat"), &status);
    EXPECT_EQ(status, 0) << opacity;
    EXPECT_NE(opacity.find("(cursor opacity)"), std::string::npos) << opacity;

    PLOX::Writer::appendMetaDataFiles(scratch.file("c.plox"), {scratch.file("c-metadata/cursorImageData.dat"),
                                                               scratch.file("c-metadata/cursorOpacityData.dat")});
    const auto listed = ploxTool("streams " + scratch.file("c.plox"), &status);
    EXPECT_NE(listed.find("2 metadata streams"), std::string::npos) << listed;
}

TEST(PloxToolRecordQVX2, KilledRecordingIsRecoveredWithFramesThatDecode)
{
    ScratchFolder scratch;
    const auto path = scratch.file("killed.plox");
    // The last argument selects QVX2 at 320x240, the size that the comparison at the end expects.
    const auto killed = recordThenKill(path, 2.5, true);
    ASSERT_GT(killed.lastReported, 0) << killed.output;
    const auto recovered = scratch.file("recovered.plox");
    int status = -1;
    const auto output = ploxTool("recover " + path + " " + path + ".bif " + recovered, &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(MediaProbe::probeErrors(recovered), "");
    const auto streams = MediaProbe::streams(recovered);
    ASSERT_FALSE(streams.empty());
    EXPECT_EQ(streams[0].at("codec_tag_string"), "qvx2");
    // Only the screen track is measured here, with the same allowance of one second for an
    // unfinished chunk.
    EXPECT_GE(durations(recovered)[0], killed.lastReported - 1.0) << killed.output;
    expectEveryFrameDecodesToThePattern(recovered, scratch.file("frames"));
}

TEST(PloxToolRecord, RefusesBadCommandLines)
{
    ScratchFolder scratch;
    const auto out = scratch.file("x.plox");
    // A resume time after the end of the recording, 3 s of 2, gets the same message as one before
    // the pause. A size is refused both without a height and with an odd width such as 101.
    const std::pair<std::string, std::string> cases[] = {
        {"record " + out, "needs --seconds greater than 0"},
        {"record --seconds 2", "needs exactly one output file"},
        {"record --seconds 2 --resume-at 1 " + out, "--pause-at and --resume-at go together"},
        {"record --seconds 2 --pause-at 1 --resume-at 3 " + out, "--resume-at must come after --pause-at"},
        {"record --seconds 2 --size 100 " + out, "--size needs an even WIDTHxHEIGHT"},
        {"record --seconds 2 --size 101x100 " + out, "--size needs an even WIDTHxHEIGHT"},
        {"record --source x11 --qvx2 --seconds 2 " + out, "--qvx2 records only the synthetic screen"},
        {"recover a b", "needs a data file, its backup index and an output file"},
        {"streams", "needs exactly one file"},
    };
    for (const auto& [arguments, message] : cases) {
        int status = -1;
        const auto output = ploxTool(arguments, &status);
        EXPECT_EQ(status, 2) << arguments;
        EXPECT_NE(output.find(message), std::string::npos) << arguments << ": " << output;
    }
    EXPECT_FALSE(std::filesystem::exists(out));

    int status = -1;
    // The file was never created, so recovery has no input; that is a failure with status 1, not a
    // mistake in the command line.
    const auto missing = ploxTool("recover " + out + " " + out + ".bif " + scratch.file("y.plox"), &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(missing.find("nothing to recover"), std::string::npos) << missing;
    EXPECT_NE(ploxTool("streams " + out, &status).find("cannot open"), std::string::npos);
    EXPECT_EQ(status, 1);

    const auto earlier = scratch.file("earlier.plox");
    // The temporary stream is flushed and closed at the end of this statement, so the 19
    // characters are on disk before the tool looks.
    std::ofstream(earlier) << "an earlier recovery";
    const auto kept = ploxTool("recover " + out + " " + out + ".bif " + earlier, &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(kept.find("give --force to replace it"), std::string::npos) << kept;
    // Still 19 bytes: the refusal came before the existing file was opened for writing.
    EXPECT_EQ(std::filesystem::file_size(earlier), 19u);
    const auto forced = ploxTool("recover --force " + out + " " + out + ".bif " + earlier, &status);
    EXPECT_NE(forced.find("nothing to recover"), std::string::npos) << "--force goes on to the recovery: " << forced;
}

} // namespace
