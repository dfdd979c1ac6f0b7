// Speed of the media layer on real screen captures and speech, each beside
// the library call it stands on (x264 through FFmpeg, FFmpeg's AAC encoder,
// libswresample) or, for scaling, libyuv; the ratios are printed at the end.
#include "AacEncoder.h"
#include "ImageScaler.h"
#include "MediaFileReader.h"
#include "SampleRateConverter.h"
#include "X264Encoder.h"

#include <benchmark/benchmark.h>
#include <libyuv.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace media;

// Runs each benchmark and its reference over the same cached input, screen frames or speech,
// loaded before the timed loop starts. Each one reports items processed, which gives both sides a
// rate in items per second. RateKeeper collects the rates by benchmark name while the table
// prints, and main divides them afterwards, so the names registered with BENCHMARK must agree with
// those in main's table. These constants fix the frame layout: a BGRA row is 1920 x 4 = 7680
// bytes.
constexpr int kWidth = 1920, kHeight = 1080, kFrames = 30, kFps = 15;
// One frame's length at 27000000 units a second: 27000000 / 15 = 1800000 exactly, so frame 2 runs
// from 3600000 to 5400000 with no rounding.
constexpr int64_t kPeriod = 27000000 / kFps;

// Loaded on the first call and kept until exit. Callers ask for it before their timed loop, so the
// decoding is not measured.
const std::vector<std::vector<uint8_t>>& screenFrames()
{
    static const auto frames = MediaFileReader::videoFrames(std::string(TAVRIN_MEDIA_DIR) + "/screen-browser.mkv",
                                                            AV_PIX_FMT_BGRA, kWidth, kHeight, kFrames);
    return frames;
}

const std::vector<int16_t>& speech()
{
    static const auto samples = MediaFileReader::monoSamples(std::string(TAVRIN_MEDIA_DIR) + "/speech-44100-mono.wav");
    return samples;
}

void BM_X264Encoder(benchmark::State& state)
{
    const auto& frames = screenFrames();
    X264EncoderSettings settings;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.framesPerSecond = kFps;
    size_t bytes = 0;
    for (auto _ : state) {
        // A new encoder in each iteration puts set-up and finalize() inside the timing, just as
        // the reference opens its codec inside its loop. The handler adds to bytes across all
        // iterations, so kB/frame has to divide by iterations times frames.
        X264Encoder encoder(settings, [&](const X264Encoder::Sample& sample) { bytes += sample.data.size(); });
        for (size_t i = 0; i < frames.size(); ++i)
            encoder.encodeFrame(frames[i].data(), X264Encoder::kPixelFormatBGRA, kWidth * 4, i * kPeriod,
                                (i + 1) * kPeriod);
        encoder.finalize();
    }
    // An item is one frame, so the rate is in frames per second, which main later compares with
    // kFps.
    state.SetItemsProcessed(state.iterations() * frames.size());
    state.counters["kB/frame"] = double(bytes) / 1024 / (state.iterations() * frames.size());
}

void BM_ReferenceLibx264(benchmark::State& state)
{
    const auto& frames = screenFrames();
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    for (auto _ : state) {
        CodecContextPtr context(avcodec_alloc_context3(codec));
        context->width = kWidth;
        context->height = kHeight;
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->time_base = AVRational { 1, kFps };
        context->max_b_frames = 0;
        // The libx264 wrapper takes a negative value as not set and leaves the keyframe interval
        // to x264.
        context->gop_size = -1;
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // The codec reads these private options when it opens, so they must be set before
        // avcodec_open2.
        av_opt_set(context->priv_data, "preset", "veryfast", 0);
        av_opt_set(context->priv_data, "tune", "zerolatency", 0);
        av_opt_set(context->priv_data, "profile", "baseline", 0);
        avcodec_open2(context.get(), codec, nullptr);
        // Both sizes are equal, so this only converts BGRA to planar 4:2:0. X264Encoder is handed
        // BGRA too, so the conversion belongs in the timed work.
        ScalerPtr scaler(sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                        SWS_BILINEAR, nullptr, nullptr, nullptr));
        FramePtr frame(av_frame_alloc());
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = kWidth;
        frame->height = kHeight;
        av_frame_get_buffer(frame.get(), 0);
        PacketPtr packet(av_packet_alloc());
        // One turn more than there are frames: with 30 frames, turns 0 to 29 send pictures and
        // turn 30 sends null, which makes the encoder give up the packets it still holds.
        for (size_t i = 0; i <= frames.size(); ++i) {
            if (i < frames.size()) {
                // The encoder may still hold a reference to the buffer sent last time. This gives
                // the frame a buffer of its own before sws_scale overwrites it.
                av_frame_make_writable(frame.get());
                const uint8_t* source[1] = { frames[i].data() };
                const int stride[1] = { kWidth * 4 };
                sws_scale(scaler.get(), source, stride, 0, kHeight, frame->data, frame->linesize);
                frame->pts = int64_t(i);
            }
            avcodec_send_frame(context.get(), i < frames.size() ? frame.get() : nullptr);
            while (avcodec_receive_packet(context.get(), packet.get()) == 0)
                av_packet_unref(packet.get());
        }
    }
    state.SetItemsProcessed(state.iterations() * frames.size());
}

void BM_AacEncoder(benchmark::State& state)
{
    const auto& pcm = speech();
    for (auto _ : state) {
        // The input is 16-bit mono, two bytes a sample: a full chunk of 441 samples goes in as 882
        // bytes, and 1000 samples would go as 882, 882 and 236.
        AacEncoder encoder(AudioStreamDescription::linearPCM(44100, 1, 16, false));
        encoder.setPacketHandler([](const AacEncoder::Packet&) {});
        // Capture callbacks deliver about 10 ms at a time.
        for (size_t at = 0; at < pcm.size(); at += 441)
            encoder.encode(pcm.data() + at, uint32_t(std::min<size_t>(441, pcm.size() - at) * 2));
        encoder.flush();
    }
    state.SetItemsProcessed(state.iterations() * pcm.size());
}

void BM_ReferenceFFmpegAac(benchmark::State& state)
{
    const auto& pcm = speech();
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    for (auto _ : state) {
        CodecContextPtr context(avcodec_alloc_context3(codec));
        context->sample_fmt = AV_SAMPLE_FMT_FLTP;
        context->sample_rate = 44100;
        av_channel_layout_default(&context->ch_layout, 1);
        context->bit_rate = 64000;
        avcodec_open2(context.get(), codec, nullptr);
        FramePtr frame(av_frame_alloc());
        PacketPtr packet(av_packet_alloc());
        for (size_t at = 0; at <= pcm.size(); at += 1024) {
            const bool last = at >= pcm.size();
            if (!last) {
                // Drops the frame's hold on the previous buffer and resets its fields, so the
                // sample count, format and layout must be set again before a new buffer can be
                // allocated.
                av_frame_unref(frame.get());
                frame->nb_samples = int(std::min<size_t>(1024, pcm.size() - at));
                frame->format = AV_SAMPLE_FMT_FLTP;
                av_channel_layout_default(&frame->ch_layout, 1);
                av_frame_get_buffer(frame.get(), 0);
                // The codec takes floats from -1 to 1: dividing by 32768 turns -32768 into -1.0
                // and 16384 into 0.5.
                auto* out = reinterpret_cast<float*>(frame->data[0]);
                for (int i = 0; i < frame->nb_samples; ++i)
                    out[i] = pcm[at + i] / 32768.0f;
            }
            avcodec_send_frame(context.get(), last ? nullptr : frame.get());
            while (avcodec_receive_packet(context.get(), packet.get()) == 0)
                av_packet_unref(packet.get());
        }
    }
    state.SetItemsProcessed(state.iterations() * pcm.size());
}

void BM_SampleRateConverter(benchmark::State& state)
{
    const auto& pcm = speech();
    SampleRateConverter converter;
    // Set up once, outside the loop, so only conversion is timed; the swresample reference does
    // the same. The speech is simply treated as 48 kHz input.
    converter.init(AudioStreamDescription::linearPCM(48000, 1, 16, false), 44100);
    for (auto _ : state) {
        // Only whole blocks of 480 samples (960 bytes, 10 ms at 48 kHz) are converted: 1000
        // samples would give two blocks and leave 40 out. The reference steps the same way, so
        // both do equal work.
        for (size_t at = 0; at + 480 <= pcm.size(); at += 480) {
            const void* out = nullptr;
            uint32_t length = 0;
            converter.convertData(pcm.data() + at, 960, &out, &length);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * pcm.size());
}

void BM_ReferenceSwresample(benchmark::State& state)
{
    const auto& pcm = speech();
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* raw = nullptr;
    swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_S16, 44100, &mono, AV_SAMPLE_FMT_S16, 48000, 0, nullptr);
    // The smart pointer now owns the context; raw stays usable as long as resampler lives.
    ResamplerPtr resampler(raw);
    swr_init(raw);
    // A block of 480 samples at 48 kHz becomes about 441 at 44.1 kHz, so 1024 leaves ample room.
    // Each call overwrites the last result.
    std::vector<int16_t> out(1024);
    for (auto _ : state) {
        for (size_t at = 0; at + 480 <= pcm.size(); at += 480) {
            uint8_t* outPlanes[1] = { reinterpret_cast<uint8_t*>(out.data()) };
            const uint8_t* inPlanes[1] = { reinterpret_cast<const uint8_t*>(pcm.data() + at) };
            benchmark::DoNotOptimize(swr_convert(raw, outPlanes, 1024, inPlanes, 480));
        }
    }
    state.SetItemsProcessed(state.iterations() * pcm.size());
}

void BM_ImageScaler(benchmark::State& state)
{
    const auto& frames = screenFrames();
    std::vector<uint8_t> scaled(1280 * 720 * 4);
    ImageScaler scaler;
    size_t i = 0;
    for (auto _ : state) {
        // Iterations cycle through the frames, so frame 0 comes round again after the last one.
        // The const is cast away only to fill the source description: the frames are shared with
        // other benchmarks and must not be written to.
        auto& frame = const_cast<std::vector<uint8_t>&>(frames[i++ % frames.size()]);
        scaler.scale({ frame.data(), kWidth, kHeight, kWidth * 4 }, { scaled.data(), 1280, 720, 1280 * 4 });
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ReferenceLibyuvScale(benchmark::State& state)
{
    const auto& frames = screenFrames();
    std::vector<uint8_t> scaled(1280 * 720 * 4);
    size_t i = 0;
    for (auto _ : state) {
        const auto& frame = frames[i++ % frames.size()];
        libyuv::ARGBScale(frame.data(), kWidth * 4, kWidth, kHeight, scaled.data(), 1280 * 4, 1280, 720,
                          libyuv::kFilterBilinear);
    }
    state.SetItemsProcessed(state.iterations());
}

// UseRealTime bases the rate on wall time, so encoding done on other threads counts too. It also
// adds "/real_time" to the name, which main's lookups must include.
BENCHMARK(BM_X264Encoder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceLibx264)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AacEncoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceFFmpegAac)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SampleRateConverter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceSwresample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageScaler)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceLibyuvScale)->Unit(benchmark::kMillisecond);

// Keeps the items per second of each run, for the ratios after the table.
class RateKeeper : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> itemsPerSecond;
    // Receives finished runs, whose counters already hold rates. at() throws for a run without
    // items_per_second, so every benchmark here must call SetItemsProcessed. If a name is reported
    // twice, the later rate replaces the earlier.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            itemsPerSecond[run.benchmark_name()] = run.counters.at("items_per_second");
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Keeps FFmpeg's informational messages out of the results table.
    av_log_set_level(AV_LOG_ERROR);
    benchmark::Initialize(&argc, argv);
    RateKeeper keeper;
    benchmark::RunSpecifiedBenchmarks(&keeper);
    const std::pair<const char*, const char*> pairs[] = {
        { "BM_X264Encoder/real_time", "BM_ReferenceLibx264/real_time" },
        { "BM_AacEncoder", "BM_ReferenceFFmpegAac" },
        { "BM_SampleRateConverter", "BM_ReferenceSwresample" },
        { "BM_ImageScaler", "BM_ReferenceLibyuvScale" },
    };
    for (const auto& [ours, reference] : pairs) {
        // A benchmark left out by a command-line filter has no entry, so the lookup yields 0 and
        // its ratio is not printed. Rates of 120 and 100 would print 1.20.
        const double a = keeper.itemsPerSecond[ours], b = keeper.itemsPerSecond[reference];
        if (a > 0 && b > 0)
            std::printf("%-28s %.2f x the speed of %s\n", ours, a / b, reference);
    }
    // At 150 frames a second this prints 10.0 x real time, 150 / 15.
    const double fps = keeper.itemsPerSecond["BM_X264Encoder/real_time"];
    if (fps > 0)
        std::printf("1080p screen at %d fps: encoding runs %.1f x real time\n", kFps, fps / kFps);
    benchmark::Shutdown();
}
