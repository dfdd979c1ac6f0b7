// Recovers an hour's worth of backup-index records (synthetic, small samples)
// and, as the reference, has FFmpeg's MP4 muxer write the same samples; prints
// records per second and the ratio of the CPU times. Then, as a user meets it,
// plox-tool recover of a crashed 10- and 60-minute recording of screen-sized
// samples beside ffmpeg copying the same recording, whole, into a new MP4.

#include "BackupRecords.h"
#include "ChildProcess.h"
#include "FileHelpers.h"
#include "PLOXHeader.h"
#include "Recoverer.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace PLOX;
using namespace PLOX::BackupRecords;

// The length BM_Recover and BM_FfmpegMuxSameSamples work on, through the default argument of
// samples(). The text main prints says "one hour", so the two must change together.
constexpr int kSeconds = 3600;
// Has to stay a whole number: samples() casts it to an integer for the frame duration and the
// audio interleaving, but multiplies by the uncast value for the frame count.
constexpr double kFramesPerSecond = 15;
constexpr std::uint32_t kSampleRate = 44100;
constexpr std::uint32_t kVideoTimeScale = 15000;
// Sets both the sizes in kTinySamples and the packet buffer in muxWithFfmpeg, so the recoverer and
// the muxer handle the same number of bytes per sample.
constexpr std::uint32_t kSampleBytes = 24;
constexpr std::uint32_t kVideoTrackId = 1;
constexpr std::uint32_t kAudioTrackId = 2;
// Goes into the crashed recording's index and into FFmpeg's extradata, so both sides describe the
// same video stream.
const std::vector<std::uint8_t> kSPS = {0x67, 0x42, 0xC0, 0x1E, 0xDA, 0x02, 0x80, 0xBF, 0xE5, 0x84};
const std::vector<std::uint8_t> kPPS = {0x68, 0xCE, 0x3C, 0x80};
const std::vector<std::uint8_t> kAudioSpecificConfig = {0x12, 0x10};

// The duration counts ticks of the sample's own track: 1000 at kVideoTimeScale for a video frame,
// 1024 at kSampleRate for an audio frame. The two can't be added or compared without converting.
// Audio samples keep the default key value of true.
struct Sample {
    bool video;
    std::uint64_t duration;
    bool key = true;
};

// Bytes of each kind of sample.
struct SampleSizes {
    std::uint32_t keyFrame, frame, audio;
};
constexpr SampleSizes kTinySamples{kSampleBytes, kSampleBytes, kSampleBytes};
// A screen recording's: a key frame every ten seconds, small frames between.
constexpr SampleSizes kScreenSamples{60000, 3000, 300};
// Counted in video frames: 150 frames at 15 per second make the ten seconds.
constexpr std::uint64_t kKeyFrameInterval = 150;

// Video frames and AAC frames interleaved as a recording lays them down;
// withKeyFrames marks only every kKeyFrameInterval-th frame a sync sample.
std::vector<Sample> samples(int seconds = kSeconds, bool withKeyFrames = false)
{
    std::vector<Sample> order;
    const auto frames = std::uint64_t(seconds * kFramesPerSecond);
    // The division drops a last, partial AAC frame. An hour gives 158,760,000 / 1024 = 155,039
    // audio frames beside 54,000 video frames, 209,039 samples in all.
    const std::uint64_t audioFrames = std::uint64_t(seconds) * kSampleRate / 1024;
    std::uint64_t audio = 0;
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        order.push_back({true, kVideoTimeScale / std::uint64_t(kFramesPerSecond),
                         !withKeyFrames || frame % kKeyFrameInterval == 0});
        // Adds the audio frames that start before the current video frame ends. Both sides are
        // multiplied out so that the comparison stays in integers and no rounding drifts over an
        // hour. After frame 0 the test is audio * 15360 < 44100, which lets through audio frames
        // 0, 1 and 2; frame 3 gives 46080 and waits for the next video frame.
        for (; audio < audioFrames && audio * 1024 * std::uint64_t(kFramesPerSecond) < (frame + 1) * kSampleRate;
             ++audio)
            order.push_back({false, 1024});
    }
    return order;
}

std::uint32_t bytesOf(const Sample& sample, const SampleSizes& sizes)
{
    // Audio has to be ruled out first: its samples are marked key too and would otherwise get the
    // key frame size.
    return !sample.video ? sizes.audio : sample.key ? sizes.keyFrame : sizes.frame;
}

// Prefers /dev/shm, which Linux keeps in memory, so disk speed weighs less on the timings. The
// process id keeps two runs at the same time from writing over each other's files. The 60-minute
// recording's data file alone takes about 229 MB here, and the movies made from it lie beside it.
std::string scratchPath(const char* name)
{
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + "/recover_bench_" + std::to_string(getpid()) + "_" + name;
}

void put(std::ofstream& stream, const void* bytes, std::size_t size)
{
    stream.write(static_cast<const char*>(bytes), std::streamsize(size));
}

// Lays down three little-endian fields at offsets 0, 4 and 8 (tag, track id, byte count) and then
// the bytes themselves. The count is what tells a reader where the next record begins, so it must
// match the bytes that follow.
void writeParameterSet(std::ofstream& index, std::uint32_t tag, const std::vector<std::uint8_t>& bytes)
{
    unsigned char head[kParameterSetHeadSize];
    storeLittleEndian(&head[0], tag);
    storeLittleEndian(&head[4], kVideoTrackId);
    storeLittleEndian(&head[8], std::uint32_t(bytes.size()));
    put(index, head, sizeof head);
    put(index, bytes.data(), bytes.size());
}

// A crashed recording's data file and backup index; the number of records.
std::size_t writeCrashedRecording(const std::string& dataPath, const std::string& indexPath,
                                  const std::vector<Sample>& order, const SampleSizes& sizes)
{
    // The data file gets nothing but sample bytes end to end; tracks, parameter sets and sample
    // positions stand only in the index. Both streams close when the function returns, so the
    // files are complete before a recoverer opens them.
    std::ofstream data(dataPath, std::ios::binary | std::ios::trunc);
    std::ofstream index(indexPath, std::ios::binary | std::ios::trunc);
    // Zeroed first, so that bytes neither the tag nor the PLOXHeader fills have a fixed value.
    unsigned char header[kHeaderRecordSize] = {};
    storeLittleEndian(&header[0], kHeaderTag);
    PLOXHeader{PLOXHeader::kCurrentVersion, CreatorAttributes("Vorlesk", "1.0")}.toBytes(&header[8]);
    put(index, header, sizeof header);
    const auto video = videoTrackRecord(kVideoTrackId, kH264Codec, TrackTagScreen, 320, 180, kFramesPerSecond);
    put(index, video.data(), video.size());
    const auto format = AudioFormat::create32BitFloatInterleaved(kSampleRate, 2);
    AACSettings settings;
    settings.objectType = AACSettings::kObjectTypeLC;
    settings.bitsPerSample = 32;
    settings.numChannels = 2;
    settings.sampleRate = kSampleRate;
    const auto audio = audioTrackRecord(kAudioTrackId, TrackTagSystemAudio, format, settings);
    put(index, audio.data(), audio.size());
    writeParameterSet(index, kSequenceParameterSetTag, kSPS);
    writeParameterSet(index, kPictureParameterSetTag, kPPS);
    // One zero-filled buffer as long as the largest kind of sample; each write takes just the
    // first bytes it needs, so size must not exceed this maximum.
    const std::vector<char> sampleBytes(std::max({sizes.keyFrame, sizes.frame, sizes.audio}), 0);
    // Has to follow the data file's write position exactly, since each record points to its sample
    // by it. With kScreenSamples the key frame lies at 0, the three audio frames after it at
    // 60000, 60300 and 60600, and the second video frame at 60900.
    std::uint64_t offset = 0;
    for (const Sample& sample : order) {
        const std::uint32_t size = bytesOf(sample, sizes);
        put(data, sampleBytes.data(), size);
        const auto record = sampleRecord({sample.video ? kVideoTrackId : kAudioTrackId, offset, size,
                                          sample.duration, 0, sample.key ? 1 : 0});
        put(index, record.data(), record.size());
        offset += size;
    }
    // The five are the header, the two track records and the two parameter sets. Adding another
    // record above means raising this number.
    return order.size() + 5;
}

// The codec parameters take ownership of the extradata and free it with FFmpeg's allocator, so it
// can't point into a vector. FFmpeg also requires zeroed padding after the bytes, which av_mallocz
// supplies.
std::uint8_t* copyForFfmpeg(const std::vector<std::uint8_t>& bytes)
{
    auto* copy = static_cast<std::uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(copy, bytes.data(), bytes.size());
    return copy;
}

AVStream* addStream(AVFormatContext* output, bool video)
{
    AVStream* stream = avformat_new_stream(output, nullptr);
    // Only a request: avformat_write_header may pick another time base, which is why muxWithFfmpeg
    // rescales each packet to the value it finds in the stream afterwards.
    stream->time_base = {1, int(video ? kVideoTimeScale : kSampleRate)};
    if (video) {
        stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        stream->codecpar->codec_id = AV_CODEC_ID_H264;
        stream->codecpar->width = 320;
        stream->codecpar->height = 180;
        // The AVC configuration record the MP4 muxer expects as extradata. The high byte of each
        // two-byte length is written as a plain 0, so either parameter set must stay under 256
        // bytes; here they are 10 and 4 bytes long and the record is 25.
        std::vector<std::uint8_t> record = {1, kSPS[1], kSPS[2], kSPS[3], 0xFF, 0xE1, 0, std::uint8_t(kSPS.size())};
        record.insert(record.end(), kSPS.begin(), kSPS.end());
        record.insert(record.end(), {1, 0, std::uint8_t(kPPS.size())});
        record.insert(record.end(), kPPS.begin(), kPPS.end());
        stream->codecpar->extradata = copyForFfmpeg(record);
        stream->codecpar->extradata_size = int(record.size());
    } else {
        stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        stream->codecpar->codec_id = AV_CODEC_ID_AAC;
        stream->codecpar->sample_rate = int(kSampleRate);
        // Matches the 1024 ticks samples() gives each audio frame.
        stream->codecpar->frame_size = 1024;
        av_channel_layout_default(&stream->codecpar->ch_layout, 2);
        stream->codecpar->extradata = copyForFfmpeg(kAudioSpecificConfig);
        stream->codecpar->extradata_size = int(kAudioSpecificConfig.size());
    }
    return stream;
}

// The reference: the same samples, from memory, through FFmpeg's MP4 muxer.
void muxWithFfmpeg(const std::string& path, const std::vector<Sample>& order)
{
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, "mp4", path.c_str()) < 0)
        throw std::runtime_error("avformat_alloc_output_context2 failed");
    // The order of creation fixes the stream indexes, video 0 and audio 1, which the loop below
    // uses for stream_index, times and streams alike.
    AVStream* streams[2] = {addStream(output, true), addStream(output, false)};
    if (avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(output, nullptr) < 0)
        throw std::runtime_error("cannot start " + path);
    // All packets point at this one buffer. They hold no reference to it, so freeing the packet
    // leaves it alone, and it has to outlive the loop.
    std::vector<std::uint8_t> bytes(kSampleBytes, 0);
    AVPacket* packet = av_packet_alloc();
    std::int64_t times[2] = {0, 0};
    for (const Sample& sample : order) {
        const int which = sample.video ? 0 : 1;
        packet->data = bytes.data();
        packet->size = int(bytes.size());
        packet->stream_index = which;
        // Set anew for every sample because the rescaling below overwrites the packet's times and
        // duration. times itself stays in the track's own ticks, so rounding doesn't add up. Equal
        // dts and pts mean that no frame is reordered.
        packet->dts = packet->pts = times[which];
        packet->duration = std::int64_t(sample.duration);
        packet->flags = AV_PKT_FLAG_KEY;
        times[which] += std::int64_t(sample.duration);
        av_packet_rescale_ts(packet, which == 0 ? AVRational{1, int(kVideoTimeScale)} : AVRational{1, int(kSampleRate)},
                             streams[which]->time_base);
        // av_write_frame does no interleaving of its own; the samples already come in recording
        // order.
        if (av_write_frame(output, packet) < 0)
            throw std::runtime_error("av_write_frame failed");
    }
    av_packet_free(&packet);
    // Writes the sample tables gathered so far, so it needs the file still open. Freeing the
    // context comes last and releases the streams with their extradata.
    av_write_trailer(output);
    avio_closep(&output->pb);
    avformat_free_context(output);
}

void BM_Recover(benchmark::State& state)
{
    const auto data = scratchPath("data");
    const auto index = scratchPath("index");
    const auto output = scratchPath("out.plox");
    // Written before the loop and so not timed. The files are removed at the end, so each
    // repetition starts without an earlier output.
    const std::size_t records = writeCrashedRecording(data, index, samples(), kTinySamples);
    for (auto _ : state) {
        if (!Recoverer(data, index, output).recover(nullptr))
            state.SkipWithError("nothing recovered");
    }
    // The count is for one iteration; the flag makes the library multiply it by the iterations and
    // divide by the time.
    state.counters["records/s"] = benchmark::Counter(double(records), benchmark::Counter::kIsIterationInvariantRate);
    for (const auto& path : {data, index, output})
        std::remove(path.c_str());
}

void BM_FfmpegMuxSameSamples(benchmark::State& state)
{
    const auto output = scratchPath("ffmpeg.mp4");
    const auto order = samples();
    for (auto _ : state)
        muxWithFfmpeg(output, order);
    state.counters["samples/s"] = benchmark::Counter(double(order.size()), benchmark::Counter::kIsIterationInvariantRate);
    std::remove(output.c_str());
}

// CPU seconds the program took, its own and the kernel's on its behalf.
double childSeconds(const std::vector<std::string>& arguments)
{
    // RUSAGE_CHILDREN is a running total over the children that have ended and been waited for, so
    // one program's cost is the difference of two readings. Another child finishing in between
    // would be counted as well. Seconds and microseconds are summed apart: 1.7 s user and 0.6 s
    // system give 1 + 1.3 = 2.3.
    const auto used = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    const double before = used();
    if (QVXCapture::testing::ChildProcess::run(arguments) != 0)
        throw std::runtime_error(arguments.front() + " failed");
    return used() - before;
}

// plox-tool recover of a crashed recording, and ffmpeg copying the same
// recording, closed, into a new MP4: the least CPU time of the runs each.
void BM_ToolRecoverBesideFfmpegCopy(benchmark::State& state)
{
    const int minutes = int(state.range(0));
    const auto data = scratchPath("tool-data");
    const auto index = scratchPath("tool-index");
    const auto whole = scratchPath("tool-whole.plox");
    const auto recovered = scratchPath("tool-recovered.plox");
    const auto copied = scratchPath("tool-copied.mp4");
    const std::size_t records = writeCrashedRecording(data, index, samples(minutes * 60, true), kScreenSamples);
    // Makes the closed recording ffmpeg copies from. This run's CPU time is dropped.
    childSeconds({TAVRIN_PLOX_TOOL, "recover", data, index, whole});
    double tool = 0, ffmpeg = 0;
    for (auto _ : state) {
        // The second and third iterations find the recovered file of the one before, hence
        // --force; ffmpeg's -y does the same for the copy.
        const double toolRun = childSeconds({TAVRIN_PLOX_TOOL, "recover", "--force", data, index, recovered});
        const double ffmpegRun = childSeconds({"ffmpeg", "-v", "error", "-y", "-i", whole, "-c", "copy", copied});
        // Zero stands for no run yet; without that test the minimum would stay at zero.
        tool = tool > 0 ? std::min(tool, toolRun) : toolRun;
        ffmpeg = ffmpeg > 0 ? std::min(ffmpeg, ffmpegRun) : ffmpegRun;
    }
    state.counters["tool_s"] = tool;
    state.counters["ffmpeg_s"] = ffmpeg;
    // Both per-sample figures divide by the same record count, which includes the five records
    // that aren't samples, so their ratio isn't affected.
    state.counters["tool_us_per_sample"] = tool * 1e6 / double(records);
    state.counters["ffmpeg_us_per_sample"] = ffmpeg * 1e6 / double(records);
    // RatioReporter looks this counter up by name, so the two strings must stay equal. The two
    // minima may come from different iterations.
    state.counters["tool_over_ffmpeg"] = tool / ffmpeg;
    for (const auto& path : {data, index, whole, recovered, copied})
        std::remove(path.c_str());
}

// Three repetitions of one iteration give RatioReporter three separate times to take the lowest
// from. The tool benchmark has no repetitions because it keeps its own minimum.
BENCHMARK(BM_Recover)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(1);
BENCHMARK(BM_FfmpegMuxSameSamples)->Unit(benchmark::kMillisecond)->Repetitions(3)->Iterations(1);
BENCHMARK(BM_ToolRecoverBesideFfmpegCopy)->Arg(10)->Arg(60)->Unit(benchmark::kSecond)->Iterations(3);

// Keeps the lowest CPU time of each benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Repetitions also yield aggregates such as mean and standard deviation; a small
            // deviation would otherwise pass for the best time.
            if (run.run_type != Run::RT_Iteration)
                continue;
            if (run.run_name.function_name == "BM_ToolRecoverBesideFfmpegCopy") {
                toolRatios.emplace_back(run.run_name.args, run.counters.at("tool_over_ffmpeg"));
                continue;
            }
            // Whatever isn't BM_Recover falls to ffmpeg here, so a further benchmark needs a
            // branch of its own above.
            double& best = run.run_name.function_name == "BM_Recover" ? recover : ffmpeg;
            // In the unit the benchmark is registered with, which is milliseconds for both that
            // get here; main prints it as ms.
            const double seconds = run.GetAdjustedCPUTime();
            if (best == 0 || seconds < best)
                best = seconds;
        }
    }
    double recover = 0;
    double ffmpeg = 0;
    std::vector<std::pair<std::string, double>> toolRatios;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Either value is still zero when a command-line filter left its benchmark out, and then there
    // is no ratio to print.
    if (reporter.recover > 0 && reporter.ffmpeg > 0)
        std::printf("one hour of index records (320x180 15 fps H.264 + 44.1 kHz AAC): recover %.0f ms, "
                    "recoverer / FFmpeg muxing the same samples CPU time = %.2fx (goal <= 1.5)\n",
                    reporter.recover, reporter.recover / reporter.ffmpeg);
    for (const auto& [minutes, ratio] : reporter.toolRatios)
        std::printf("%s minutes of screen recording: plox-tool recover / ffmpeg -c copy of the same recording "
                    "CPU time = %.2fx (goal <= 1.5, and no higher for the longer recording)\n",
                    minutes.c_str(), ratio);
    benchmark::Shutdown();
    return 0;
}
