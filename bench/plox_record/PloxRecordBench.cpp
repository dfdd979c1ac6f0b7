// Real-time factor of the whole write path of a recording (H.264 and AAC
// encoding, the PLOX file and its backup index) for a 1080p 15 fps screen
// capture with speech, on one processor core, beside FFmpeg doing the same
// job (libx264 and its AAC encoder into its MP4 muxer). The ratio is printed
// at the end.
#include "AACEncoder.h"
#include "AACTrack.h"
#include "H264Encoder.h"
#include "H264Track.h"
#include "Writer.h"

#include "FFmpegHandles.h"
#include "MediaFileReader.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace media;

// Both benchmarks push the same decoded frames and speech samples through deliver(), one into the
// PLOX writer and the other into an FFmpeg encoder and muxer chain. Each iteration creates a
// recording, feeds it and finishes the file within the timed loop, so closing costs are included.
// Each sets a media_s rate, which RateKeeper picks up by benchmark name while the table is
// printed, and main divides one by the other. main pins the process and loads the shared input
// before anything is timed.
constexpr int kWidth = 1920, kHeight = 1080, kFps = 15, kFrames = 30, kSampleRate = 44100;
// 30 frames at 15 a second make 2 s, the amount of media each iteration is credited with.
constexpr double kMediaSeconds = double(kFrames) / kFps;
// 10 ms of sound: 441 samples.
constexpr int kAudioBlock = kSampleRate / 100;

const std::vector<std::vector<uint8_t>>& screenFrames()
{
    // Decoded once and kept in memory, so the timed loops read ready BGRA pictures and pay nothing
    // for decoding the source.
    static const auto frames = MediaFileReader::videoFrames(std::string(TAVRIN_MEDIA_DIR) + "/screen-browser.mkv",
                                                            AV_PIX_FMT_BGRA, kWidth, kHeight, kFrames);
    return frames;
}

const std::vector<int16_t>& speech()
{
    static const auto samples = MediaFileReader::monoSamples(std::string(TAVRIN_MEDIA_DIR) + "/speech-44100-mono.wav");
    return samples;
}

std::string scratchFile(const char* name)
{
    // The process ID keeps two runs at the same time from writing to the same file.
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()))).string();
}

// Frames and audio interleaved in time order, as capture delivers them.
template <typename VideoSink, typename AudioSink>
void deliver(VideoSink video, AudioSink audio)
{
    const auto& frames = screenFrames();
    const auto& pcm = speech();
    std::size_t nextFrame = 0;
    // The sound drives the loop: a frame goes out only while there are audio blocks left, so the
    // speech must last as long as the pictures.
    for (std::size_t sample = 0; sample < pcm.size(); sample += kAudioBlock) {
        // Sends the frames that start before the end of this block, comparing frame / fps with
        // samples / rate by cross-multiplying, free of rounding. Frame 1 starts at sample 2940:
        // the block at 2205 ends at 2646 and is too early, so the frame goes out just before the
        // block at 2646.
        for (; nextFrame < frames.size() && nextFrame * kSampleRate < (sample + kAudioBlock) * kFps; ++nextFrame)
            video(frames[nextFrame].data());
        // The last block may be shorter than 441 samples, so the count is cut to what is left.
        audio(&pcm[sample], std::min<std::size_t>(kAudioBlock, pcm.size() - sample));
    }
}

void BM_PloxWriter(benchmark::State& state)
{
    const std::string path = scratchFile("bench-plox-");
    const auto format = PLOX::AudioFormat::create16BitSignedInterleaved(kSampleRate, 1);
    PLOX::AACSettings settings;
    settings.objectType = PLOX::AACSettings::kObjectTypeLC;
    settings.numChannels = 1;
    settings.sampleRate = kSampleRate;
    for (auto _ : state) {
        auto writer = PLOX::Writer::create(path, PLOX::CreatorAttributes("Vorlesk", "bench"));
        auto screen = writer->createH264Track(kWidth, kHeight, kFps, PLOX::TrackTagScreen, -1, false);
        auto audio = writer->createAACTrack(format, PLOX::TrackTagSystemAudio, PLOX::AACEncoder::create(format, settings));
        // The stride is four bytes per BGRA pixel, 7680 for a row of 1920.
        deliver([&](const uint8_t* frame) { screen->encodeFrame(frame, 1, PLOX::kPixelFormatBGRA, kWidth * 4); },
                [&](const int16_t* samples, std::size_t count) {
                    // The writer takes bytes, two per mono sample: a full block of 441 samples is
                    // 882 bytes.
                    audio->writeData(reinterpret_cast<const uint8_t*>(samples), int(count * 2));
                });
        // Inside the loop so that finishing the file is part of the measured time.
        writer->close();
    }
    // This flag multiplies the value by the iterations and divides it by the elapsed time, giving
    // media seconds per second: 2 s written in 0.1 s shows as 20, the real-time factor.
    state.counters["media_s"] = benchmark::Counter(kMediaSeconds, benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove(path);
}

// FFmpeg's own road: the same libx264 settings, its AAC encoder, its MP4 muxer.
class FFmpegRecording {
public:
    // The order matters. Video is opened first and becomes stream 0, audio becomes stream 1, and
    // encode() is called with those numbers. Both streams and the open file must be there before
    // the header is written.
    explicit FFmpegRecording(const std::string& path)
    {
        avformat_alloc_output_context2(&m_output, nullptr, "mp4", path.c_str());
        openVideo();
        openAudio();
        avio_open(&m_output->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (avformat_write_header(m_output, nullptr) < 0)
            throw std::runtime_error("avformat_write_header");
        m_scaler.reset(sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                      SWS_BILINEAR, nullptr, nullptr, nullptr));
        m_picture.reset(av_frame_alloc());
        m_picture->format = AV_PIX_FMT_YUV420P;
        m_picture->width = kWidth;
        m_picture->height = kHeight;
        av_frame_get_buffer(m_picture.get(), 0);
        m_sound.reset(av_frame_alloc());
        m_sound->format = AV_SAMPLE_FMT_FLTP;
        // The encoder sets its frame size when it is opened, so this can only be read after
        // openAudio().
        m_sound->nb_samples = m_audio->frame_size;
        av_channel_layout_copy(&m_sound->ch_layout, &m_audio->ch_layout);
        av_frame_get_buffer(m_sound.get(), 0);
        m_packet.reset(av_packet_alloc());
    }

    // Finishes the recording: a null frame makes each encoder give up the packets it still holds,
    // and these must be written before the trailer, which completes the MP4. The file is closed
    // before the context that holds its handle is freed.
    ~FFmpegRecording()
    {
        encode(m_video.get(), nullptr, 0);
        encode(m_audio.get(), nullptr, 1);
        av_write_trailer(m_output);
        avio_closep(&m_output->pb);
        avformat_free_context(m_output);
    }

    void writeFrame(const uint8_t* bgra)
    {
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame a buffer of its own in that case, so that scaling does not overwrite data in use.
        av_frame_make_writable(m_picture.get());
        const uint8_t* source[1] = {bgra};
        const int stride[1] = {kWidth * 4};
        sws_scale(m_scaler.get(), source, stride, 0, kHeight, m_picture->data, m_picture->linesize);
        // Counts in the codec's time base of 1/15 s, so the pts is simply the frame number.
        m_picture->pts = m_frames++;
        encode(m_video.get(), m_picture.get(), 0);
    }

    void writeAudio(const int16_t* samples, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            // Scales to the float range the encoder expects: -32768 becomes -1.0 and 32767 just
            // under 1.0. Samples gather here across calls because blocks of 441 do not line up
            // with encoder frames; with a frame size of 1024, the first frame fills up within the
            // third block.
            m_pending.push_back(samples[i] / 32768.0f);
            if (m_pending.size() == std::size_t(m_audio->frame_size))
                writeAudioFrame();
        }
    }

private:
    void openVideo()
    {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        m_video.reset(avcodec_alloc_context3(codec));
        m_video->width = kWidth;
        m_video->height = kHeight;
        m_video->pix_fmt = AV_PIX_FMT_YUV420P;
        m_video->time_base = AVRational{1, kFps};
        m_video->max_b_frames = 0;
        // MP4 keeps the parameter sets in its header rather than in the stream. The flag has the
        // encoder put them in its extradata, and must be set before opening.
        m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(m_video->priv_data, "preset", "veryfast", 0);
        av_opt_set(m_video->priv_data, "tune", "zerolatency", 0);
        av_opt_set(m_video->priv_data, "profile", "baseline", 0);
        avcodec_open2(m_video.get(), codec, nullptr);
        // Only after opening, since addStream() copies the extradata that opening produces.
        addStream(m_video.get());
    }

    void openAudio()
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        m_audio.reset(avcodec_alloc_context3(codec));
        m_audio->sample_rate = kSampleRate;
        m_audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_audio->bit_rate = 64000;
        m_audio->time_base = AVRational{1, kSampleRate};
        av_channel_layout_default(&m_audio->ch_layout, 1);
        m_audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        avcodec_open2(m_audio.get(), codec, nullptr);
        addStream(m_audio.get());
    }

    void addStream(const AVCodecContext* codec)
    {
        AVStream* stream = avformat_new_stream(m_output, nullptr);
        avcodec_parameters_from_context(stream->codecpar, codec);
        // A wish only: the muxer may choose another time base when it writes the header, which is
        // why encode() rescales each packet.
        stream->time_base = codec->time_base;
    }

    void writeAudioFrame()
    {
        av_frame_make_writable(m_sound.get());
        // The caller gets here with exactly frame_size samples, which fill the buffer. The format
        // is planar and mono, so the first plane holds all of them.
        std::copy(m_pending.begin(), m_pending.end(), reinterpret_cast<float*>(m_sound->data[0]));
        m_sound->pts = m_audioSamples;
        m_audioSamples += m_audio->frame_size;
        m_pending.clear();
        encode(m_audio.get(), m_sound.get(), 1);
    }

    void encode(AVCodecContext* codec, const AVFrame* frame, int streamIndex)
    {
        avcodec_send_frame(codec, frame);
        // One frame in may give no packet or several, so this reads until the encoder wants more
        // input or is drained.
        while (avcodec_receive_packet(codec, m_packet.get()) == 0) {
            m_packet->stream_index = streamIndex;
            // From the codec's units to those the stream has now: if the muxer chose 1/15360 s, a
            // video pts of 1 becomes 1024.
            av_packet_rescale_ts(m_packet.get(), codec->time_base, m_output->streams[streamIndex]->time_base);
            // Takes over the packet's reference and leaves it blank, so the same packet can be
            // filled again.
            av_interleaved_write_frame(m_output, m_packet.get());
        }
    }

    // A plain pointer owned by this class and released by hand in the destructor, unlike the
    // handles below, which free themselves after it has run.
    AVFormatContext* m_output = nullptr;
    CodecContextPtr m_video;
    CodecContextPtr m_audio;
    ScalerPtr m_scaler;
    FramePtr m_picture;
    FramePtr m_sound;
    PacketPtr m_packet;
    std::vector<float> m_pending;
    int64_t m_frames = 0;
    // Start of the next audio frame in samples, which is also its pts because the codec's time
    // base is one sample.
    int64_t m_audioSamples = 0;
};

void BM_ReferenceFFmpegMp4(benchmark::State& state)
{
    const std::string path = scratchFile("bench-ffmpeg-") + ".mp4";
    for (auto _ : state) {
        // Lives for one iteration, so its destructor drains the encoders and completes the file
        // within the timed loop, as close() does for the PLOX writer.
        FFmpegRecording recording(path);
        deliver([&](const uint8_t* frame) { recording.writeFrame(frame); },
                [&](const int16_t* samples, std::size_t count) { recording.writeAudio(samples, count); });
    }
    state.counters["media_s"] = benchmark::Counter(kMediaSeconds, benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove(path);
}

// Real time makes the media_s rate count elapsed time instead of the main thread's CPU time, which
// would miss work done on encoder threads. The function names are the keys main looks up.
BENCHMARK(BM_PloxWriter)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceFFmpegMp4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the media seconds written per second of each benchmark (the median
// when repeated), for the ratio after the table.
class RateKeeper : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> mediaSecondsPerSecond;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions each run overwrites the one before, and the median, reported after
        // them, is what stays. Every benchmark here must set media_s, as at() throws when it is
        // missing.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                mediaSecondsPerSecond[run.run_name.function_name] = run.counters.at("media_s");
        ConsoleReporter::ReportRuns(runs);
    }
};

// One core, as the recorder's budget is stated: x264's threads share it.
void pinToOneCore()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(0, &cores);
    // Zero means the calling thread; threads started later inherit the setting, so this has to run
    // before any encoder starts its own. On failure the benchmarks still run, after a message.
    if (sched_setaffinity(0, sizeof cores, &cores) != 0)
        std::perror("sched_setaffinity");
}

} // namespace

int main(int argc, char** argv)
{
    av_log_set_level(AV_LOG_ERROR);
    pinToOneCore();
    // Loads both inputs now so that decoding them does not fall to the first benchmark.
    screenFrames();
    speech();
    benchmark::Initialize(&argc, argv);
    RateKeeper keeper;
    benchmark::RunSpecifiedBenchmarks(&keeper);
    const double ours = keeper.mediaSecondsPerSecond["BM_PloxWriter"];
    const double reference = keeper.mediaSecondsPerSecond["BM_ReferenceFFmpegMp4"];
    // A benchmark left out by a filter reads as 0 from the map, and then no ratio is printed. With
    // 20 for PLOX and 25 for FFmpeg the second line shows 0.80.
    if (ours > 0 && reference > 0) {
        std::printf("1080p %d fps + 44.1 kHz audio on one core: PLOX writer %.2f x real time, FFmpeg %.2f x real time\n",
                    kFps, ours, reference);
        std::printf("PLOX writer runs at %.2f x the speed of FFmpeg's encode + MP4 mux\n", ours / reference);
    }
    benchmark::Shutdown();
}
