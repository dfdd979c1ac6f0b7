// QVX2 compression and decompression of real 1080p screen captures, beside
// x264 (ultrafast, and lossless) encoding the same frames, in one run.
#include "FenwaH263.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFramesPerCapture = 8;
// Frames x264 may hold back before its first packet (its lookahead and threads).
constexpr size_t kFramesBeforeFirstPacket = 200;
// Timed frames per x264 run: a fixed count, so that a slow machine cannot cut
// a run short inside the encoder's start-up.
constexpr benchmark::IterationCount kTimedX264Frames = 60;
using Frame = std::vector<uint8_t>;

const std::vector<Frame>& frames()
{
    static const std::vector<Frame> all = [] {
        std::vector<Frame> decoded;
        for (const char* name : {"screen-browser.mkv", "screen-terminal.mkv"}) {
            const std::string command = "ffmpeg -v error -i '" + std::string(TAVRIN_MEDIA_DIR) + "/" + name
                + "' -frames:v " + std::to_string(kFramesPerCapture) + " -f rawvideo -pix_fmt bgra -";
            FILE* pipe = popen(command.c_str(), "r");
            Frame frame(size_t(kWidth) * kHeight * 4);
            while (pipe && std::fread(frame.data(), 1, frame.size(), pipe) == frame.size())
                decoded.push_back(frame);
            if (pipe)
                pclose(pipe);
        }
        return decoded;
    }();
    return all;
}

// As the screen track uses the codec: every sample a key frame, levels 2 and 8.
void qvx2Compress(benchmark::State& state)
{
    FenwaH263 codec(2, 8, true);
    codec.init(kWidth, kHeight, kWidth * 4, kPixelFormatBGRA);
    std::vector<uint8_t> out(size_t(FenwaH263::requiredEncodeBufferSize(kWidth, kHeight)));
    frames();  // decoded before timing starts
    size_t done = 0, bytes = 0;
    for (auto _ : state) {
        const Frame& frame = frames()[done++ % frames().size()];
        bytes += size_t(codec.compressFrame(nullptr, frame.size(), frame.data(), out.data(), out.size()));
        codec.forceNextFrameToBeAKeyframe();
    }
    if (bytes == 0)
        state.SkipWithError("QVX2 produced no bytes");
    state.counters["fps"] = benchmark::Counter(double(done), benchmark::Counter::kIsRate);
    state.counters["bytes/frame"] = double(bytes) / double(done);
}

// Mean squared error per colour byte of a decoded frame against its source.
double meanSquaredError(const Frame& source, const Frame& decoded)
{
    double squared = 0;
    for (size_t i = 0; i < source.size(); ++i)
        if (i % 4 != 3) {  // alpha is not coded
            const double d = double(source[i]) - double(decoded[i]);
            squared += d * d;
        }
    return squared / (double(source.size()) * 3 / 4);
}

void qvx2Decompress(benchmark::State& state)
{
    FenwaH263 codec(2, 8, true);
    codec.init(kWidth, kHeight, kWidth * 4, kPixelFormatBGRA);
    std::vector<std::vector<uint8_t>> samples;
    for (const Frame& frame : frames()) {
        std::vector<uint8_t> out(size_t(FenwaH263::requiredEncodeBufferSize(kWidth, kHeight)));
        out.resize(size_t(codec.compressFrame(nullptr, frame.size(), frame.data(), out.data(), out.size())));
        codec.forceNextFrameToBeAKeyframe();
        samples.push_back(std::move(out));
    }
    Frame picture(size_t(kWidth) * kHeight * 4);
    // A decoder that fails, or draws something else, must not be timed: each
    // sample is decoded once first and held to the quality the codec gives
    // these captures (above 42 dB).
    if (samples.empty()) {
        state.SkipWithError("the captures could not be decoded");
        return;
    }
    for (size_t i = 0; i < samples.size(); ++i) {
        const int32_t result = codec.tryDecompressFrame(samples[i].data(), samples[i].size(), picture.data(), picture.size());
        const double mse = meanSquaredError(frames()[i], picture);
        if (result != 0 || samples[i].size() <= 1 || 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9)) < 42) {
            state.SkipWithError(("sample " + std::to_string(i) + " does not decode to its frame").c_str());
            return;
        }
    }
    size_t done = 0;
    for (auto _ : state) {
        const auto& sample = samples[done++ % samples.size()];
        codec.decompressFrame(sample.data(), sample.size(), picture.data(), picture.size());
    }
    state.counters["fps"] = benchmark::Counter(double(done), benchmark::Counter::kIsRate);
}

void x264Encode(benchmark::State& state, bool lossless)
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264rgb");
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = kWidth;
    context->height = kHeight;
    context->time_base = {1, 15};
    context->pix_fmt = AV_PIX_FMT_BGR0;
    context->max_b_frames = 0;
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    if (lossless)
        av_opt_set(context->priv_data, "qp", "0", 0);
    if (avcodec_open2(context, codec, nullptr) < 0) {
        state.SkipWithError("libx264rgb is not available");
        return;
    }
    AVFrame* picture = av_frame_alloc();
    picture->width = kWidth;
    picture->height = kHeight;
    picture->format = AV_PIX_FMT_BGR0;
    AVPacket* packet = av_packet_alloc();
    size_t done = 0, bytes = 0;
    // Sends the next frame and answers the bytes of the packets x264 hands back.
    const auto encodeNext = [&] {
        const Frame& frame = frames()[done % frames().size()];
        picture->data[0] = const_cast<uint8_t*>(frame.data());
        picture->linesize[0] = kWidth * 4;
        picture->pts = int64_t(done++);
        avcodec_send_frame(context, picture);
        size_t packed = 0;
        while (avcodec_receive_packet(context, packet) == 0) {
            packed += size_t(packet->size);
            av_packet_unref(packet);
        }
        return packed;
    };
    // x264 holds its first frames back; timing starts once it emits packets,
    // so that every timed frame is one it really encodes.
    while (bytes == 0 && done < kFramesBeforeFirstPacket)
        bytes += encodeNext();
    const size_t warmUp = done;
    bytes = 0;
    for (auto _ : state)
        bytes += encodeNext();
    if (bytes == 0)
        state.SkipWithError("x264 produced no bytes");
    state.counters["fps"] = benchmark::Counter(double(done - warmUp), benchmark::Counter::kIsRate);
    state.counters["bytes/frame"] = double(bytes) / double(done - warmUp);
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&context);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> fps;
    bool failed = false;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                failed = true;
            else
                fps[run.run_name.function_name] = run.counters.at("fps");
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("qvx2/compress", qvx2Compress)->UseRealTime();
    benchmark::RegisterBenchmark("qvx2/decompress", qvx2Decompress)->UseRealTime();
    benchmark::RegisterBenchmark("x264/ultrafast", x264Encode, false)->Iterations(kTimedX264Frames)->UseRealTime();
    benchmark::RegisterBenchmark("x264/lossless", x264Encode, true)->Iterations(kTimedX264Frames)->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto rate = [&](const char* name) { return reporter.fps.count(name) ? reporter.fps[name] : 0.0; };
    if (rate("x264/ultrafast") > 0 && rate("x264/lossless") > 0)
        std::printf("\nQVX2 compress / x264 ultrafast: %.2fx; / x264 lossless: %.2fx; QVX2 decompress: %.0f fps\n",
                    rate("qvx2/compress") / rate("x264/ultrafast"),
                    rate("qvx2/compress") / rate("x264/lossless"), rate("qvx2/decompress"));
    benchmark::Shutdown();
    if (reporter.failed) {
        std::fprintf(stderr, "a side produced no bytes: no ratio is printed\n");
        return 1;
    }
    return 0;
}
