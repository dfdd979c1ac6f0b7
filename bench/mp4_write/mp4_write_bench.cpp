// Writes the same pre-encoded H.264 and AAC packets through our MP4 writer and
// through FFmpeg's MP4 muxer, and prints the ratio of their CPU times.

#include "mp4.h"
#include "testing/EncodedMedia.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Encodes one recording in memory, then times how long each writer takes to turn its packets into
// a complete file. Both walk the same interleaved order of steps and start a new file in every
// iteration, so creating and closing it are part of the cost. RatioReporter gathers CPU times
// while the table prints, and main divides the two medians. The length in seconds sets the amount
// of work: 60 x 15 = 900 video frames plus the matching audio.
constexpr int seconds = 60;

// One packet to write: index counts within the video packets when video is true, otherwise within
// the audio packets.
struct Step {
    bool video;
    size_t index;
};

// The members are initialized in the order they are declared, and interleave() reads video and
// audio, so order must stay last.
struct Recording {
    EncodedVideo video = EncodedMedia::h264(seconds * 15, 640, 360, false);
    EncodedAudio audio = EncodedMedia::aac(seconds, 44100, 1);
    std::vector<Step> order = interleave();

    // Audio up to each video frame's time, as a recorder delivers them.
    std::vector<Step> interleave() const
    {
        // An audio packet is due while its start, audioIndex x 1024 / sampleRate, lies before the
        // end of the current video frame. The comparison is cross-multiplied in 64 bits to avoid
        // rounding. With a time scale of 90000 and frames of 6000 units, the first frame ends at
        // 66.7 ms and audio packets last 23.2 ms, so packets 0, 1 and 2 follow it.
        std::vector<Step> steps;
        size_t audioIndex = 0;
        uint64_t videoTime = 0;
        for (size_t index = 0; index < video.packets.size(); ++index) {
            steps.push_back({true, index});
            videoTime += video.packets[index].duration;
            while (audioIndex < audio.packets.size() &&
                   uint64_t(audioIndex) * 1024 * video.timeScale < videoTime * audio.sampleRate)
                steps.push_back({false, audioIndex++});
        }
        // Audio that starts at or after the end of the last frame still has to be written.
        while (audioIndex < audio.packets.size())
            steps.push_back({false, audioIndex++});
        return steps;
    }
};

// The first call does the encoding. Both benchmarks call this before their loop, to keep that out
// of the timing.
const Recording& recording()
{
    static const Recording instance;
    return instance;
}

// In memory when the machine offers it, so that the disk's own noise on a
// shared machine stays out of the comparison.
std::string outputPath(const char* name)
{
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    // The process id keeps two runs at once from writing to the same file, and the name keeps the
    // two benchmarks apart.
    return std::string(folder) + "/mp4_write_bench_" + std::to_string(getpid()) + "_" + name + ".mp4";
}

void writeWithOurs(const std::string& path)
{
    const Recording& r = recording();
    MP4FileHandle file = MP4Create(path.c_str(), MP4_CREATE_64BIT_DATA | MP4_CREATE_64BIT_TIME);
    // The sets must come without start codes: byte 0 is then the NAL header, and bytes 1 to 3 are
    // the profile, compatibility flags and level passed to the track below. The closing 3 there
    // means four-byte NAL lengths, one less than the size.
    const auto& sps = r.video.sequenceParameterSet;
    const auto& pps = r.video.pictureParameterSet;
    const MP4TrackId video =
        MP4AddH264VideoTrack(file, r.video.timeScale, 1000, r.video.width, r.video.height, sps[1], sps[2], sps[3], 3);
    MP4SetAudioProfileLevel(file, 0xFF);
    const MP4TrackId audio = MP4AddAudioTrack(file, r.audio.sampleRate, 1024, MP4_MPEG4_AUDIO_TYPE);
    // MP4AddAudioTrack is given no channel count, so it is set by its path in the sample
    // description.
    MP4SetTrackIntegerProperty(file, audio, "mdia.minf.stbl.stsd.*[0].channels", r.audio.channels);
    MP4SetTrackESConfiguration(file, audio, r.audio.audioSpecificConfig.data(),
                               uint32_t(r.audio.audioSpecificConfig.size()));
    for (const Step& step : r.order) {
        const EncodedPacket& packet = step.video ? r.video.packets[step.index] : r.audio.packets[step.index];
        if (step.video) {
            // The recorder hands both parameter sets over with every frame.
            MP4AddH264SequenceParameterSet(file, video, sps.data(), uint16_t(sps.size()));
            MP4AddH264PictureParameterSet(file, video, pps.data(), uint16_t(pps.size()));
        }
        MP4WriteSample(file, step.video ? video : audio, packet.bytes.data(), uint32_t(packet.bytes.size()),
                       packet.duration, packet.renderingOffset, packet.sync);
    }
    MP4Close(file, MP4_CLOSE_DO_NOT_COMPUTE_BITRATE);
}

// The stream's parameters take ownership of the copy and FFmpeg frees it with them, so it must
// come from FFmpeg's allocator. The zeroed padding is there because FFmpeg's parsers may read past
// the end.
uint8_t* copyForFfmpeg(const std::vector<uint8_t>& bytes)
{
    auto* copy = static_cast<uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(copy, bytes.data(), bytes.size());
    return copy;
}

// Builds the header that tells a player how to decode the H.264 track. 0xFF holds the same
// length-size value 3 in its low two bits, and 0xE1 announces one sequence parameter set. Lengths
// are two bytes, high byte first: 300 becomes 1, 44. Sets of 25 and 4 bytes give a record of 11 +
// 25 + 4 = 40 bytes.
std::vector<uint8_t> decoderConfigurationRecord(const EncodedVideo& video)
{
    const auto& sps = video.sequenceParameterSet;
    const auto& pps = video.pictureParameterSet;
    std::vector<uint8_t> record = {1, sps[1], sps[2], sps[3], 0xFF, 0xE1};
    record.push_back(uint8_t(sps.size() >> 8));
    record.push_back(uint8_t(sps.size()));
    record.insert(record.end(), sps.begin(), sps.end());
    record.push_back(1);
    record.push_back(uint8_t(pps.size() >> 8));
    record.push_back(uint8_t(pps.size()));
    record.insert(record.end(), pps.begin(), pps.end());
    return record;
}

void writeWithFfmpeg(const std::string& path)
{
    const Recording& r = recording();
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, "mp4", path.c_str()) < 0)
        throw std::runtime_error("avformat_alloc_output_context2 failed");
    AVStream* video = avformat_new_stream(output, nullptr);
    // Only a request: avformat_write_header may choose another time base, which is why the packets
    // are rescaled below.
    video->time_base = {1, int(r.video.timeScale)};
    video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    video->codecpar->codec_id = AV_CODEC_ID_H264;
    video->codecpar->width = r.video.width;
    video->codecpar->height = r.video.height;
    const std::vector<uint8_t> record = decoderConfigurationRecord(r.video);
    video->codecpar->extradata = copyForFfmpeg(record);
    video->codecpar->extradata_size = int(record.size());
    AVStream* audio = avformat_new_stream(output, nullptr);
    audio->time_base = {1, int(r.audio.sampleRate)};
    audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    audio->codecpar->codec_id = AV_CODEC_ID_AAC;
    audio->codecpar->sample_rate = int(r.audio.sampleRate);
    audio->codecpar->frame_size = 1024;
    av_channel_layout_default(&audio->codecpar->ch_layout, r.audio.channels);
    audio->codecpar->extradata = copyForFfmpeg(r.audio.audioSpecificConfig);
    audio->codecpar->extradata_size = int(r.audio.audioSpecificConfig.size());
    // The header is written from the stream parameters, so both streams must be fully described by
    // now.
    if (avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(output, nullptr) < 0)
        throw std::runtime_error("cannot start " + path);
    AVPacket* packet = av_packet_alloc();
    int64_t videoTime = 0;
    int64_t audioTime = 0;
    for (const Step& step : r.order) {
        const EncodedPacket& source = step.video ? r.video.packets[step.index] : r.audio.packets[step.index];
        // Each track has its own clock, kept in the source's units. Only the packet's copies are
        // rescaled, so rounding never builds up.
        int64_t& time = step.video ? videoTime : audioTime;
        AVStream* stream = step.video ? video : audio;
        // The packet borrows the recording's bytes without a reference-counted buffer, so
        // av_packet_free leaves them alone.
        packet->data = const_cast<uint8_t*>(source.bytes.data());
        packet->size = int(source.bytes.size());
        packet->stream_index = stream->index;
        packet->dts = time;
        // The offset separates display from decoding time: a dts of 12000 with an offset of 6000
        // is shown at 18000.
        packet->pts = time + source.renderingOffset;
        packet->duration = source.duration;
        packet->flags = source.sync ? AV_PKT_FLAG_KEY : 0;
        time += source.duration;
        // Rescale from the source's time base into the one the muxer chose.
        av_packet_rescale_ts(packet, step.video ? AVRational{1, int(r.video.timeScale)}
                                                : AVRational{1, int(r.audio.sampleRate)},
                             stream->time_base);
        // Passes the packet straight to the muxer without reordering, so the file's interleaving
        // is that of r.order.
        if (av_write_frame(output, packet) < 0)
            throw std::runtime_error("av_write_frame failed");
    }
    av_packet_free(&packet);
    // The trailer completes the file's index, so it must be written before the output is closed.
    av_write_trailer(output);
    avio_closep(&output->pb);
    avformat_free_context(output);
}

void BM_OurWriter(benchmark::State& state)
{
    const std::string path = outputPath("ours");
    recording();
    for (auto _ : state)
        writeWithOurs(path);
    std::remove(path.c_str());
}

void BM_FfmpegMuxer(benchmark::State& state)
{
    const std::string path = outputPath("ffmpeg");
    recording();
    for (auto _ : state)
        writeWithFfmpeg(path);
    std::remove(path.c_str());
}

// Several short repetitions, which the command line may interleave at random
// (--benchmark_enable_random_interleaving), so that load on a shared machine
// falls on both alike.
BENCHMARK(BM_OurWriter)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(9);
// Both need the same settings for a fair ratio. Nine repetitions give a true middle value.
BENCHMARK(BM_FfmpegMuxer)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(9);

// Keeps each benchmark's CPU time per iteration, over all repetitions, so
// main can print the ratio of the medians.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Sorts single repetitions from the aggregates the library adds. Keying by function_name
    // leaves out the suffixes for time and repetitions, so main can look up the plain name.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration)
                cpuTimes[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
            else if (run.aggregate_name == "median")
                reportedMedians[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
    }

    // Iterations are not reported with --benchmark_report_aggregates_only.
    double medianCpuTime(const std::string& name)
    {
        // A name that never ran gets an empty list here and then a median of 0, which main takes
        // as no result.
        std::vector<double>& times = cpuTimes[name];
        if (times.empty())
            return reportedMedians[name];
        std::sort(times.begin(), times.end());
        // Of nine times this is index 4, the middle one; an even count takes the upper of the two
        // middle values.
        return times[times.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> cpuTimes;
    std::map<std::string, double> reportedMedians;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both times are in milliseconds per iteration, so the unit cancels: 20 against 25 prints
    // 0.80x, meaning our writer used less CPU time.
    const double ours = reporter.medianCpuTime("BM_OurWriter");
    const double ffmpeg = reporter.medianCpuTime("BM_FfmpegMuxer");
    if (ours > 0 && ffmpeg > 0)
        std::printf("%d s of 640x360 H.264 at 15 fps + 44.1 kHz AAC: our writer / FFmpeg's MP4 muxer CPU time = %.2fx\n",
                    seconds, ours / ffmpeg);
    benchmark::Shutdown();
    return 0;
}
