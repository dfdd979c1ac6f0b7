// The movie writer's whole-file rewrites on a real movie (the browser screen
// capture as H.264 with the speech as AAC): moving the header to the front
// against FFmpeg's own "faststart" remux, and XMP injection against a plain
// copy of the file, in wall-clock time (the reference remux runs as its own
// process). Its tracks on the same capture and speech, against the encoders
// they stand on. The ratios are printed at the end.
#include "AVFoundationAudioTrack.h"
#include "AVFoundationVideoTrack.h"
#include "AVFoundationWriter.h"
#include "AacEncoder.h"
#include "CString.h"
#include "MediaFileReader.h"
#include "ReOrderAtoms.h"
#include "X264Encoder.h"
#include "XmpMP4Injector.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Made on first use, and the same for the rest of the run. The process id keeps parallel runs
// apart; main removes the folder with everything in it.
const fs::path& scratch()
{
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("bench-writer-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// A movie as the asset writer leaves it: media data first, header last.
const fs::path& movie()
{
    static const fs::path path = [] {
        const fs::path output = scratch() / "movie.mp4";
        const std::string media = TAVRIN_MEDIA_DIR;
        // Without a faststart flag FFmpeg's MP4 muxer writes the header at the end, which is what
        // gives BM_MoveHeaderToFront something to move. The paths are quoted because the command
        // goes through a shell.
        const std::string command = "ffmpeg -nostdin -v error -y -i '" + media + "/screen-browser.mkv' -i '" + media
            + "/speech-44100-mono.wav' -map 0:v -map 1:a -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
              "-c:a aac -shortest '" + output.string() + "'";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "could not make the benchmark movie\n");
        return output;
    }();
    return path;
}

// Counts the source movie's size for both benchmarks of a pair, whatever they write, so the ratio
// of their rates is the ratio of their times turned round. It needs the final iteration count and
// so is called after the loop.
void countBytes(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(movie())));
}

void BM_MoveHeaderToFront(benchmark::State& state)
{
    const std::string output = (scratch() / "fast.mp4").string();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReOrderAtoms::MoveMOOVAtomToStartofFile(movie().string(), output));
    countBytes(state);
}

void BM_ReferenceFFmpegFaststart(benchmark::State& state)
{
    // The loop times the whole command, including the start of the shell and of ffmpeg.
    const std::string command = "ffmpeg -nostdin -v error -y -i '" + movie().string()
        + "' -map 0 -c copy -movflags +faststart '" + (scratch() / "ffmpeg-fast.mp4").string() + "'";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.c_str()));
    countBytes(state);
}

void BM_XmpInjection(benchmark::State& state)
{
    // Not const, because the injector is handed a pointer to unsigned char that it may write
    // through.
    std::string packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    double progress = 0;
    const CString input(movie().c_str());
    const CString output((scratch() / "xmp.mp4").c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(XmpMP4Injector::AddXmpFromRawData(
            input, output, reinterpret_cast<unsigned char*>(packet.data()), unsigned(packet.size()), progress));
    countBytes(state);
}

void BM_ReferenceFileCopy(benchmark::State& state)
{
    // From the second iteration on the target exists, and without overwrite_existing copy_file
    // would throw.
    for (auto _ : state)
        benchmark::DoNotOptimize(fs::copy_file(movie(), scratch() / "copy.mp4", fs::copy_options::overwrite_existing));
    countBytes(state);
}

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 30;
// Has to agree with the AV_PIX_FMT_BGRA that screenFrames() asks for; the track and the bare
// encoder are both told this format.
constexpr uint32_t kBGRA = 0x42475241;

// Decoded once and kept, so decoding isn't part of either video benchmark. Thirty frames of 1920 x
// 1080 x 4 bytes come to about 249 MB of pixels in memory.
const std::vector<std::vector<uint8_t>>& screenFrames()
{
    static const auto frames = media::MediaFileReader::videoFrames(
        std::string(TAVRIN_MEDIA_DIR) + "/screen-browser.mkv", AV_PIX_FMT_BGRA, kWidth, kHeight, kFrames);
    return frames;
}

// The speech on both channels, as 16-bit stereo capture delivers it.
const std::vector<int16_t>& stereoSpeech()
{
    static const auto samples = [] {
        const auto mono = media::MediaFileReader::monoSamples(std::string(TAVRIN_MEDIA_DIR) + "/speech-44100-mono.wav");
        std::vector<int16_t> stereo(mono.size() * 2);
        // Sample 5 of the mono speech lands at 10 and 11, left and right.
        for (size_t i = 0; i < mono.size(); ++i)
            stereo[2 * i] = stereo[2 * i + 1] = mono[i];
        return stereo;
    }();
    return samples;
}

AudioStreamBasicDescription stereo16()
{
    AudioStreamBasicDescription pcm;
    pcm.mSampleRate = 44100;
    pcm.mFormatID = AudioStreamBasicDescription::kFormatLinearPCM;
    pcm.mFormatFlags = AudioStreamBasicDescription::kFlagIsSignedInteger;
    // Two channels of two bytes each make a frame, and in linear PCM a packet is one frame. A
    // change of channels or bits has to be carried through here.
    pcm.mBytesPerFrame = pcm.mBytesPerPacket = 4;
    pcm.mFramesPerPacket = 1;
    pcm.mChannelsPerFrame = 2;
    pcm.mBitsPerChannel = 16;
    return pcm;
}

void BM_VideoTrack(benchmark::State& state)
{
    const auto& frames = screenFrames();
    for (auto _ : state) {
        // A new writer for each iteration, since a finished one can't take more frames. Setting it
        // up and finishing the file are thus part of the time, which the bare encoder's benchmark
        // doesn't have.
        AVFoundationWriter writer((scratch() / "video.mp4").string(), "public.mpeg-4");
        auto video = writer.createVideoTrack(kVideoCodecH264, kWidth, kHeight, kBGRA, 2000);
        writer.start();
        // Frame i is shown at i/30 s; the reference below uses 3000 ticks of 1/90000 s for the
        // same step.
        for (size_t i = 0; i < frames.size(); ++i)
            video->writePixelData(frames[i].data(), MediaTime { int64_t(i), 30 });
        video->markAsFinished();
        writer.finish();
    }
    state.SetItemsProcessed(state.iterations() * frames.size());
}

// The encoder with the settings the track gives it, its samples dropped.
void BM_ReferenceX264Encoder(benchmark::State& state)
{
    const auto& frames = screenFrames();
    media::X264EncoderSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.timeScale = 90000;
    settings.level = 41;
    // The same rate as the 2000 given to createVideoTrack, here in bits rather than thousands of
    // bits. The two must change together for the comparison to hold.
    settings.bitRate = 2000000;
    for (auto _ : state) {
        media::X264Encoder encoder(settings, [](const media::X264Encoder::Sample&) {});
        for (size_t i = 0; i < frames.size(); ++i)
            encoder.encodeFrame(frames[i].data(), kBGRA, kWidth * 4, int64_t(i) * 3000, int64_t(i + 1) * 3000);
        // Brings out the frames the encoder still holds, so that all of them count in the time.
        encoder.finalize();
    }
    state.SetItemsProcessed(state.iterations() * frames.size());
}

// Capture callbacks deliver about 10 ms at a time.
constexpr size_t kBlockFrames = 441;

void BM_AudioTrack(benchmark::State& state)
{
    const auto& pcm = stereoSpeech();
    for (auto _ : state) {
        AVFoundationWriter writer((scratch() / "audio.mp4").string(), "public.mpeg-4");
        auto audio = writer.createAudioTrack(AudioStreamBasicDescription::kFormatMPEG4AAC);
        writer.start();
        // The index counts 16-bit values, two to a stereo frame, so a block is 882 values or 1764
        // bytes. The last one may be shorter: with 118 values left it passes 236 bytes.
        for (size_t at = 0; at < pcm.size(); at += 2 * kBlockFrames)
            audio->writeAudioData(pcm.data() + at, int(std::min(2 * kBlockFrames, pcm.size() - at) * 2), stereo16());
        audio->markAsFinished();
        writer.finish();
    }
    // Halved because an item is a stereo frame, not a single value; the reference counts the same
    // way.
    state.SetItemsProcessed(state.iterations() * pcm.size() / 2);
}

void BM_ReferenceAacEncoder(benchmark::State& state)
{
    const auto& pcm = stereoSpeech();
    for (auto _ : state) {
        media::AacEncoder encoder(media::AudioStreamDescription::linearPCM(44100, 2, 16, false), 128000);
        // Set before the first block so that packets have somewhere to go; they are dropped, which
        // leaves file writing out of the reference.
        encoder.setPacketHandler([](const media::AacEncoder::Packet&) {});
        for (size_t at = 0; at < pcm.size(); at += 2 * kBlockFrames)
            encoder.encode(pcm.data() + at, uint32_t(std::min(2 * kBlockFrames, pcm.size() - at) * 2));
        // Encodes what is left of a last, incomplete AAC frame.
        encoder.flush();
    }
    state.SetItemsProcessed(state.iterations() * pcm.size() / 2);
}

// UseRealTime adds "/real_time" to a benchmark's reported name, and main looks results up by that
// full name. Both sides of a pair need the same setting, or wall-clock time would be compared with
// CPU time.
BENCHMARK(BM_MoveHeaderToFront)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceFFmpegFaststart)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XmpInjection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceFileCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VideoTrack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceX264Encoder)->Unit(benchmark::kMillisecond)->UseRealTime();
// The audio pair is compared in CPU time, so its names carry no suffix.
BENCHMARK(BM_AudioTrack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceAacEncoder)->Unit(benchmark::kMillisecond);

// Keeps the bytes per second of each run, for the ratios after the table.
class RateKeeper : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> perSecond;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            // Benchmarks that call countBytes have a byte rate, the others an item rate, and both
            // sides of a pair must use the same kind. One that sets neither makes at() throw. If a
            // name is reported more than once, the last value stays.
            perSecond[run.benchmark_name()] = rate != run.counters.end() ? double(rate->second)
                                                                           : double(run.counters.at("items_per_second"));
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Makes the inputs ahead of the benchmarks. movie() is also called inside timed loops, so its
    // first call there would add the ffmpeg encode to the result.
    movie();
    screenFrames();
    stereoSpeech();
    RateKeeper keeper;
    benchmark::RunSpecifiedBenchmarks(&keeper);
    const std::pair<const char*, const char*> pairs[] = {
        { "BM_MoveHeaderToFront/real_time", "BM_ReferenceFFmpegFaststart/real_time" },
        { "BM_XmpInjection/real_time", "BM_ReferenceFileCopy/real_time" },
        { "BM_VideoTrack/real_time", "BM_ReferenceX264Encoder/real_time" },
        { "BM_AudioTrack", "BM_ReferenceAacEncoder" },
    };
    for (const auto& [ours, reference] : pairs) {
        // A benchmark that was filtered out has no entry, and operator[] then gives 0, which skips
        // the pair. Above 1 the writer's side is faster: 300 MB/s against 150 prints 2.00.
        const double a = keeper.perSecond[ours], b = keeper.perSecond[reference];
        if (a > 0 && b > 0)
            std::printf("%-32s %.2f x the speed of %s\n", ours, a / b, reference);
    }
    // With an error code, a folder that can't be removed doesn't end the program with an exception
    // after the results are printed.
    std::error_code ignored;
    fs::remove_all(scratch(), ignored);
    benchmark::Shutdown();
}
