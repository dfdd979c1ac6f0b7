/*
 * Drives the built plox-tool through a shell and judges it by its exit status, its text and the
 * files it leaves. The write command makes the recordings, which are then examined with FFmpeg
 * through MediaProbe, with the tool's own info command, or byte by byte with the small box walker
 * here. Other tests end a write early, by a simulated crash or a file size limit, and look at the
 * backup index left behind. Exit status 1 stands for a command that failed and 2 for a command
 * line that was wrong.
 */
#include "BackupIndexDump.h"
#include "BackupRecords.h"
#include "MediaProbe.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

using ploxtesting::MediaProbe;
using ploxtesting::runCommand;
using ploxtesting::ScratchFolder;

std::string ploxTool(const std::string& arguments, int* status)
{
    return runCommand(std::string(PLOX_TOOL_PATH) + " " + arguments, status);
}

// The probe gives its fields as text; a stream without a duration makes at() throw, which fails
// the test.
double streamSeconds(const MediaProbe::Fields& stream)
{
    return std::stod(stream.at("duration"));
}

// Uses at(), so a read past the end of the file throws instead of giving a wrong number.
std::uint64_t bigEndian(const std::vector<unsigned char>& bytes, std::size_t at, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < width; ++index)
        value = value << 8 | bytes.at(at + index);
    return value;
}

// A size of 0 stands for a box that was not found, which the caller must check before using start.
struct BoxPlace {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
};

// Where a top-level box of a closed file lies.
BoxPlace topLevelBox(const std::string& path, const std::string& type)
{
    std::ifstream stream(path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(stream), {}};
    for (std::uint64_t at = 0; at + 8 <= bytes.size();) {
        std::uint64_t size = bigEndian(bytes, at, 4);
        // A 32-bit size of 1 says that the real size is the 64-bit number after the type.
        if (size == 1)
            size = bigEndian(bytes, at + 8, 8);
        if (std::string(bytes.begin() + long(at) + 4, bytes.begin() + long(at) + 8) == type)
            return {at, size};
        // A size below the 8-byte header, 0 included, would leave the walk in place or put it
        // inside the header, so it ends here.
        if (size < 8)
            break;
        at += size;
    }
    return {};
}

// The whole road: a ten-second recording that FFmpeg accepts and plays, whose
// tracks carry their tags, and whose backup index is gone after a normal end.
TEST(PloxTool, WritesATenSecondRecordingFFmpegPlays)
{
    ScratchFolder scratch;
    const auto path = scratch.file("ten.plox");
    int status = -1;
    const auto output = ploxTool("write --seconds 10 " + path, &status);
    ASSERT_EQ(status, 0) << output;
    // A normal close removes the backup index, so its presence would mean the recording was not
    // finished.
    EXPECT_FALSE(std::filesystem::exists(path + ".bif"));
    EXPECT_EQ(MediaProbe::probeErrors(path), "");
    EXPECT_EQ(MediaProbe::decodeErrors(path), "");

    const auto streams = MediaProbe::streams(path);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("codec_name"), "h264");
    EXPECT_EQ(streams[0].at("width"), "1920");
    EXPECT_EQ(streams[0].at("height"), "1080");
    EXPECT_EQ(streams[1].at("codec_name"), "aac");
    EXPECT_EQ(streams[1].at("sample_rate"), "44100");
    EXPECT_EQ(streams[1].at("channels"), "1");
    for (const auto& stream : streams)
        EXPECT_NEAR(streamSeconds(stream), 10.0, 0.2) << stream.at("codec_name");

    const auto info = ploxTool("info " + path, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(info.find("creator: name \"Vorlesk\" version \"1.0.0\" platform \"Mac\" platform version \"\" "
                        "header version 1"),
              std::string::npos)
        << info;
    // 150 samples in 10 s are 15 screen frames a second.
    EXPECT_NE(info.find("tag 100, avc1, 150 samples, 10.000 s"), std::string::npos) << info;
    EXPECT_NE(info.find("tag 102, mp4a, "), std::string::npos) << info;
}

TEST(PloxTool, PauseLeavesTheSameSpanOutOfEveryTrack)
{
    ScratchFolder scratch;
    const auto path = scratch.file("paused.plox");
    // The span from 1 s to 2 s is left out, so 3 s of recording leave 2 s in the file.
    int status = -1;
    const auto output = ploxTool("write --seconds 3 --camera --pause-at 1 --resume-at 2 " + path, &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(MediaProbe::decodeErrors(path), "");
    const auto streams = MediaProbe::streams(path);
    ASSERT_EQ(streams.size(), 3u);
    for (const auto& stream : streams) {
        // The tolerance of 0.05 s is less than one screen frame of 1/15 s, about 0.067 s, so a
        // track that is a whole screen frame off fails.
        EXPECT_NEAR(streamSeconds(stream), 2.0, 0.05) << stream.at("codec_name");
        // The probe may leave start_time out, and at() would then throw; a missing value counts as
        // zero.
        EXPECT_EQ(stream.count("start_time") ? stream.at("start_time") : "0.000000", "0.000000");
    }
    EXPECT_EQ(streams[1].at("width"), "1024");
    const auto info = ploxTool("info " + path, &status);
    EXPECT_NE(info.find("tag 100, avc1, 30 samples, 2.000 s"), std::string::npos) << info;
    // Over the same 2 s the camera has 60 samples to the screen's 30, twice the rate, yet both
    // tracks must lose the same time.
    EXPECT_NE(info.find("tag 101, avc1, 60 samples, 2.000 s"), std::string::npos) << info;
}

TEST(PloxTool, CrashLeavesTheFileAndItsBackupIndex)
{
    ScratchFolder scratch;
    const auto path = scratch.file("crashed.plox");
    int status = -1;
    const auto output = ploxTool("write --seconds 10 --crash-at 2.5 " + path, &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("stopped abruptly at 2.50 s"), std::string::npos) << output;
    const auto dump = ploxtesting::BackupIndexDump::read(path + ".bif");
    ASSERT_FALSE(dump.records.empty());
    EXPECT_EQ(dump.records.front().text4(0), "xlpH");
    // About 37 screen frames fall in 2.5 s at 15 a second, so 30 is a loose lower bound.
    EXPECT_GE(dump.withTag(PLOX::BackupRecords::kSampleTag, 1).size(), 30u);

    // An unclosed file has no movie index to show.
    const std::string unclosed = ploxTool("info " + path, &status);
    EXPECT_NE(unclosed.find("has no movie index"), std::string::npos) << unclosed;
    EXPECT_NE(unclosed.find("plox-tool recover " + path + " " + path + ".bif OUT"), std::string::npos) << unclosed;
    EXPECT_EQ(status, 1);
}

// A disk that takes every sample but not the movie header: the tool fails
// with the reason, and the backup index it leaves rebuilds every sample.
TEST(PloxTool, HeaderThatDoesNotFitFailsTheWriteAndTheRecoveryKeepsEverySample)
{
    ScratchFolder scratch;
    const auto whole = scratch.file("whole.plox");
    int status = -1;
    const auto arguments = std::string("write --seconds 4 --camera ");
    // The comma runs the command first and then yields the status it stored, so one line both runs
    // and checks.
    ASSERT_EQ((ploxTool(arguments + whole, &status), status), 0);
    const BoxPlace movie = topLevelBox(whole, "moov");
    ASSERT_GT(movie.size, 0u);

    // The encoders give the same bytes again, so the samples end where they did.
    const auto limit = movie.start + movie.size / 2;
    const auto cut = scratch.file("cut.plox");
    // Going over the limit normally kills the process with SIGXFSZ. Ignoring the signal, which
    // exec preserves, turns it into a failed write that the tool can report.
    const auto output = runCommand("trap '' XFSZ; exec prlimit --fsize=" + std::to_string(limit) + " " +
                                       PLOX_TOOL_PATH + " " + arguments + cut,
                                   &status);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("plox-tool write: MP4Close failed"), std::string::npos) << output;
    EXPECT_NE(output.find("File too large"), std::string::npos) << output;
    ASSERT_TRUE(std::filesystem::exists(cut + ".bif"));
    // Reaching the place where the header began shows that the failure came after the samples were
    // written.
    EXPECT_GE(std::filesystem::file_size(cut), movie.start);

    const auto recovered = scratch.file("recovered.plox");
    ASSERT_EQ((ploxTool("recover " + cut + " " + cut + ".bif " + recovered, &status), status), 0);
    EXPECT_EQ(MediaProbe::probeErrors(recovered), "");
    EXPECT_EQ(MediaProbe::decodeErrors(recovered), "");
    const auto expected = MediaProbe::streams(whole);
    const auto streams = MediaProbe::streams(recovered);
    ASSERT_EQ(streams.size(), expected.size());
    for (std::size_t index = 0; index < streams.size(); ++index) {
        EXPECT_EQ(streams[index].at("codec_name"), expected[index].at("codec_name"));
        // Equal frame counts against the whole recording show that recovery dropped no sample from
        // a stream.
        EXPECT_EQ(streams[index].at("nb_frames"), expected[index].at("nb_frames")) << "stream " << index;
    }
}

// Standard output alone, or standard error alone.
std::string outputOf(const std::string& arguments, int* status)
{
    return runCommand("(" + std::string(PLOX_TOOL_PATH) + " " + arguments + " 2>/dev/null)", status);
}

// The order of the redirections matters: standard error is first pointed at the captured output,
// then standard output is discarded. The other way round both would be lost.
std::string errorsOf(const std::string& arguments, int* status)
{
    return runCommand("(" + std::string(PLOX_TOOL_PATH) + " " + arguments + " 2>&1 >/dev/null)", status);
}

TEST(PloxTool, HelpGoesToStandardOutputAndMistakesToStandardError)
{
    // Help wins wherever it stands, even after an option that is wrong for the command, as in
    // "recover --seconds x --help".
    for (const std::string arguments : {"--help", "-h", "record --help", "recover --seconds x --help", "info -h"}) {
        int status = -1;
        EXPECT_NE(outputOf(arguments, &status).find("usage:"), std::string::npos) << arguments;
        EXPECT_EQ(status, 0) << arguments;
        EXPECT_EQ(errorsOf(arguments, &status), "") << arguments;
    }
    // The empty string runs the tool with no arguments at all, which counts as a mistake and not
    // as a request for help.
    for (const std::string arguments : {"", "--frobnicate", "nonsense", "write --frobnicate"}) {
        int status = -1;
        EXPECT_NE(errorsOf(arguments, &status).find("usage:"), std::string::npos) << arguments;
        EXPECT_EQ(status, 2) << arguments;
        EXPECT_EQ(outputOf(arguments, &status), "") << arguments;
    }
}

TEST(PloxTool, RefusesBadCommandLines)
{
    ScratchFolder scratch;
    const auto out = scratch.file("x.plox");
    // Pairs of a command line and a piece of the message it must give. A resume time equal to the
    // pause time is refused as well, since the span would be empty.
    const std::pair<std::string, std::string> cases[] = {
        {"", "usage:"},
        {"nonsense", "usage:"},
        {"write " + out, "needs --seconds greater than 0"},
        {"write --seconds ten " + out, "--seconds needs a number of seconds"},
        {"write --seconds 0 " + out, "needs --seconds greater than 0"},
        {"write --seconds 2", "needs exactly one output file"},
        {"write --seconds 2 --pause-at 1 " + out, "--pause-at and --resume-at go together"},
        {"write --seconds 2 --pause-at 1 --resume-at 1 " + out, "--resume-at must come after --pause-at"},
        {"write --seconds 2 --loud " + out, "unknown option --loud"},
        {"info", "needs exactly one file"},
    };
    for (const auto& [arguments, message] : cases) {
        int status = -1;
        const auto output = ploxTool(arguments, &status);
        EXPECT_EQ(status, 2) << arguments;
        EXPECT_NE(output.find(message), std::string::npos) << arguments << ": " << output;
    }
    // Several cases name this output file, so its absence shows that arguments are checked before
    // anything is created.
    EXPECT_FALSE(std::filesystem::exists(out));

    int status = -1;
    // The command line is well formed here and only creating the file fails, hence status 1 and
    // not 2.
    const auto output = ploxTool("write --seconds 1 " + scratch.file("missing-folder/x.plox"), &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("plox-tool write: MP4Create failed"), std::string::npos) << output;
}

} // namespace
