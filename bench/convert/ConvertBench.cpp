// Throughput of every block conversion, plain and vector, on real 1080p screen
// captures, beside libyuv's conversion to or from the same 4:4:4 planes on the
// same buffers.
#include "Converters.h"
#include "MediaFileReader.h"

#include <benchmark/benchmark.h>
#include <libyuv.h>


#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFramesPerFile = 4;
// 120 blocks across and 135 down. Both divisions come out even, which encodeFrame needs, since it
// reads whole 16x8 blocks from buffers of exactly kHeight rows.
constexpr int kBlocksX = kWidth / 16, kBlocksY = (kHeight + 7) / 8;

// One frame that owns its pixels. Rows are found through rowBytes, which for decoded frames is
// whatever the reader reported.
struct Image {
    std::vector<uint8_t> bytes;
    int rowBytes;
};

// Decoded frames of both captures, converted once to each source format.
std::map<AVPixelFormat, std::vector<Image>> g_frames;

// The frame reader sizes its rows in whole bytes per pixel, which a 15-bit
// format does not have, so the BGR555 frames are packed here from RGB24 ones.
std::vector<Image> packedBGR555(const std::vector<Image>& rgbFrames)
{
    std::vector<Image> all;
    for (const Image& rgb : rgbFrames) {
        Image image{std::vector<uint8_t>(size_t(kWidth) * 2 * kHeight), kWidth * 2};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* pixel = rgb.bytes.data() + size_t(y) * rgb.rowBytes + 3 * x;
                // Keeps the top five bits of each colour, red highest. The pixel 255, 128, 8
                // becomes 31 << 10 | 16 << 5 | 1 = 0x7E01, stored low byte first as 01 7E.
                const int word = (pixel[0] >> 3) << 10 | (pixel[1] >> 3) << 5 | pixel[2] >> 3;
                image.bytes[size_t(y) * image.rowBytes + 2 * x] = uint8_t(word);
                image.bytes[size_t(y) * image.rowBytes + 2 * x + 1] = uint8_t(word >> 8);
            }
        all.push_back(std::move(image));
    }
    return all;
}

const std::vector<Image>& frames(AVPixelFormat format)
{
    // Each format is decoded on its first request and kept. std::map does not move its elements,
    // so references handed out earlier stay valid when another format is added.
    auto found = g_frames.find(format);
    if (found != g_frames.end())
        return found->second;
    if (format == AV_PIX_FMT_RGB555LE)
        return g_frames[format] = packedBGR555(frames(AV_PIX_FMT_RGB24));
    std::vector<Image> all;
    for (const char* name : {"screen-browser.mkv", "screen-terminal.mkv"})
        media::MediaFileReader::forEachVideoFrame(std::string(TAVRIN_MEDIA_DIR) + "/" + name, format, kWidth, kHeight, 1,
                                                  [&](const uint8_t* pixels, int rowBytes) {
                                                      // The pixels are copied, so the frame does not
                                                      // depend on the reader's buffer. The callback
                                                      // answers false when the total reaches 4 and again
                                                      // at 8, which is four frames from each capture.
                                                      all.push_back({{pixels, pixels + size_t(rowBytes) * kHeight}, rowBytes});
                                                      return all.size() % kFramesPerFile != 0;
                                                  });
    return g_frames[format] = std::move(all);
}

// One buffer of 120 * 135 = 16,200 blocks, shared by all block benchmarks. Each encodeFrame call
// overwrites it, so decodeFrames has to fill it again before it times anything.
std::vector<YUVBlock16x8>& blocks()
{
    static std::vector<YUVBlock16x8> all(size_t(kBlocksX) * kBlocksY);
    return all;
}

// Counts pixels, not bytes, so that formats of different widths compare directly. A frame is
// 2.0736 megapixels; 500 frames in one second give about 1037 MP/s.
void setThroughput(benchmark::State& state, size_t framesDone)
{
    state.counters["MP/s"] = benchmark::Counter(double(framesDone) * kWidth * kHeight / 1e6, benchmark::Counter::kIsRate);
}

// Blocks are written row by row from left to right, so block row by starts at index by * kBlocksX,
// the layout decodeFrames relies on. For four-byte pixels, the block at bx = 2, by = 1 starts 8
// rows down and 128 bytes in.
void encodeFrame(const Image& image, YUVEncoder encoder, int bytesPerPixel)
{
    YUVBlock16x8* block = blocks().data();
    for (int by = 0; by < kBlocksY; ++by)
        for (int bx = 0; bx < kBlocksX; ++bx)
            encoder(image.bytes.data() + by * 8 * image.rowBytes + bx * 16 * bytesPerPixel, image.rowBytes, block++);
}

void encodeFrames(benchmark::State& state, YUVEncoder encoder, AVPixelFormat format, int bytesPerPixel)
{
    // Fetched before the loop, so that decoding the captures is not timed.
    const std::vector<Image>& images = frames(format);
    size_t done = 0;
    for (auto _ : state) {
        encodeFrame(images[done++ % images.size()], encoder, bytesPerPixel);
        // Makes the compiler treat the written memory as read, so that it cannot drop the
        // conversion's stores.
        benchmark::ClobberMemory();
    }
    setThroughput(state, done);
}

void decodeFrames(benchmark::State& state, YUVDecoder decoder, int bytesPerPixel)
{
    encodeFrame(frames(AV_PIX_FMT_BGRA).front(), BGRAtoYUV16x8, 4);  // real content in the blocks
    // The eight extra rows cover the up to seven by which rounding the height up to whole blocks
    // could pass the picture; at 1080 rows that rounding adds none.
    std::vector<uint8_t> output(size_t(kWidth * bytesPerPixel) * (kHeight + 8));
    const int rowBytes = kWidth * bytesPerPixel;
    size_t done = 0;
    for (auto _ : state) {
        // A decoder takes a whole row of 120 blocks in one call, whereas an encoder is called once
        // per block.
        for (int by = 0; by < kBlocksY; ++by)
            decoder(output.data() + by * 8 * rowBytes, rowBytes, blocks().data() + by * kBlocksX, kBlocksX);
        benchmark::ClobberMemory();
        ++done;
    }
    setThroughput(state, done);
}

// libyuv's planar YUV of one frame, full-resolution chroma.
struct Planes {
    std::vector<uint8_t> y = std::vector<uint8_t>(size_t(kWidth) * kHeight);
    // Members are initialised in the order they are declared, so y must stay above u and v, which
    // copy its size and zeroes.
    std::vector<uint8_t> u = y, v = y;
};

// The loop mirrors encodeFrames, with the same frames, cycling and memory barrier, so that a
// difference in rate comes from the conversion itself.
template <typename Convert>
void libyuvEncode(benchmark::State& state, AVPixelFormat format, Convert convert)
{
    const std::vector<Image>& images = frames(format);
    Planes planes;
    size_t done = 0;
    for (auto _ : state) {
        const Image& image = images[done++ % images.size()];
        convert(image, planes);
        benchmark::ClobberMemory();
    }
    setThroughput(state, done);
}

template <typename Convert>
void libyuvDecode(benchmark::State& state, int bytesPerPixel, Convert convert)
{
    Planes planes;
    const Image& source = frames(AV_PIX_FMT_BGRA).front();
    // The planes are made once, untimed, from the same first frame that decodeFrames encodes.
    // libyuv names ARGB by word order, which in memory is B, G, R, A, so BGRA frames fit it
    // directly.
    libyuv::ARGBToI444(source.bytes.data(), source.rowBytes, planes.y.data(), kWidth, planes.u.data(), kWidth,
                       planes.v.data(), kWidth, kWidth, kHeight);
    std::vector<uint8_t> output(size_t(kWidth * bytesPerPixel) * kHeight);
    size_t done = 0;
    for (auto _ : state) {
        convert(planes, output.data(), kWidth * bytesPerPixel);
        benchmark::ClobberMemory();
        ++done;
    }
    setThroughput(state, done);
}

// These macros exist because the libyuv functions differ only in name. The lambdas capture
// nothing, and every plane has a stride of kWidth.
#define I444_OUT(fn) [](const Planes& p, uint8_t* out, int stride) { \
    libyuv::fn(p.y.data(), kWidth, p.u.data(), kWidth, p.v.data(), kWidth, out, stride, kWidth, kHeight); }
#define TO_I444(fn) [](const Image& i, Planes& p) { \
    libyuv::fn(i.bytes.data(), i.rowBytes, p.y.data(), kWidth, p.u.data(), kWidth, p.v.data(), kWidth, kWidth, kHeight); }
// libyuv has no direct way from three- and two-byte pixels to 4:4:4, so it
// takes them through ARGB as its own conversions do: in strips of eight
// rows, which stay in the cache as our blocks do.
#define TO_I444_VIA_ARGB(fn) [](const Image& i, Planes& p) { toI444ViaARGB(i, p, libyuv::fn); }

void toI444ViaARGB(const Image& image, Planes& planes,
                   int (*toARGB)(const uint8_t*, int, uint8_t*, int, int, int))
{
    // Holds eight ARGB rows, 61,440 bytes, and is allocated on the first call only, so later
    // frames do not pay for it.
    static std::vector<uint8_t> strip(size_t(kWidth) * 4 * 8);
    for (int y = 0; y < kHeight; y += 8) {
        // Shortens the last strip when the height is not a multiple of eight; at 1080 rows all 135
        // strips are full.
        const int rows = std::min(8, kHeight - y);
        const size_t at = size_t(y) * kWidth;
        toARGB(image.bytes.data() + size_t(y) * image.rowBytes, image.rowBytes, strip.data(), kWidth * 4, kWidth, rows);
        libyuv::ARGBToI444(strip.data(), kWidth * 4, planes.y.data() + at, kWidth, planes.u.data() + at, kWidth,
                           planes.v.data() + at, kWidth, kWidth, rows);
    }
}

// One row of the encoder comparison. bytesPerPixel must agree with format, because encodeFrame
// steps from block to block with it.
struct EncoderSubject {
    const char* name;
    AVPixelFormat format;
    int bytesPerPixel;
    YUVEncoder plain, vector, avx2;
    const char* referenceName;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*reference)(benchmark::State&);
};

// libyuv's RAW is R, G, B in memory and its RGB24 is B, G, R, so AV_PIX_FMT_RGB24 goes with
// RAWToARGB and AV_PIX_FMT_BGR24 with RGB24ToARGB.
const EncoderSubject kEncoders[] = {
    {"RGBAtoYUV", AV_PIX_FMT_RGBA, 4, RGBAtoYUV16x8, RGBAtoYUV16x8_SSE2, RGBAtoYUV16x8_AVX2, "ARGBToI444",
     [](benchmark::State& s) { libyuvEncode(s, AV_PIX_FMT_RGBA, TO_I444(ARGBToI444)); }},
    {"BGRAtoYUV", AV_PIX_FMT_BGRA, 4, BGRAtoYUV16x8, BGRAtoYUV16x8_SSE2, BGRAtoYUV16x8_AVX2, "ARGBToI444",
     [](benchmark::State& s) { libyuvEncode(s, AV_PIX_FMT_BGRA, TO_I444(ARGBToI444)); }},
    {"RGBtoYUV", AV_PIX_FMT_RGB24, 3, RGBtoYUV16x8, RGBtoYUV16x8_SSSE3, RGBtoYUV16x8_AVX2, "RAWToARGB+ARGBToI444",
     [](benchmark::State& s) { libyuvEncode(s, AV_PIX_FMT_RGB24, TO_I444_VIA_ARGB(RAWToARGB)); }},
    {"BGRtoYUV", AV_PIX_FMT_BGR24, 3, BGRtoYUV16x8, BGRtoYUV16x8_SSSE3, BGRtoYUV16x8_AVX2, "RGB24ToARGB+ARGBToI444",
     [](benchmark::State& s) { libyuvEncode(s, AV_PIX_FMT_BGR24, TO_I444_VIA_ARGB(RGB24ToARGB)); }},
    {"RGB565toYUV", AV_PIX_FMT_BGR565LE, 2, RGB565toYUV16x8, RGB565toYUV16x8_SSE2, RGB565toYUV16x8_AVX2, "RGB565ToARGB+ARGBToI444",
     [](benchmark::State& s) { libyuvEncode(s, AV_PIX_FMT_BGR565LE, TO_I444_VIA_ARGB(RGB565ToARGB)); }},
    {"BGR555toYUV", AV_PIX_FMT_RGB555LE, 2, BGR555toYUV16x8, BGR555toYUV16x8_SSE2, BGR555toYUV16x8_AVX2, "ARGB1555ToARGB+ARGBToI444",
     [](benchmark::State& s) { libyuvEncode(s, AV_PIX_FMT_RGB555LE, TO_I444_VIA_ARGB(ARGB1555ToARGB)); }},
};

// Needs no source format, since every decoder starts from the blocks of the same BGRA frame.
struct DecoderSubject {
    const char* name;
    int bytesPerPixel;
    YUVDecoder plain, vector, avx2;
    const char* referenceName;
    void (*reference)(benchmark::State&);
};

// The order is again the reverse of libyuv's names: I444ToABGR writes R, G, B, A bytes and
// I444ToRAW writes R, G, B. The asterisk refers to the note main prints under the table.
const DecoderSubject kDecoders[] = {
    {"YUVtoRGBA", 4, YUVtoRGBA16x8, YUVtoRGBA16x8_SSE2, YUVtoRGBA16x8_AVX2, "I444ToABGR", [](benchmark::State& s) { libyuvDecode(s, 4, I444_OUT(I444ToABGR)); }},
    {"YUVtoARGB", 4, YUVtoARGB16x8, YUVtoARGB16x8_SSE2, YUVtoARGB16x8_AVX2, "I444ToARGB*", [](benchmark::State& s) { libyuvDecode(s, 4, I444_OUT(I444ToARGB)); }},
    {"YUVtoBGRA", 4, YUVtoBGRA16x8, YUVtoBGRA16x8_SSE2, YUVtoBGRA16x8_AVX2, "I444ToARGB", [](benchmark::State& s) { libyuvDecode(s, 4, I444_OUT(I444ToARGB)); }},
    {"YUVtoRGB", 3, YUVtoRGB16x8, YUVtoRGB16x8_SSSE3, YUVtoRGB16x8_AVX2, "I444ToRAW", [](benchmark::State& s) { libyuvDecode(s, 3, I444_OUT(I444ToRAW)); }},
    {"YUVtoBGR", 3, YUVtoBGR16x8, YUVtoBGR16x8_SSSE3, YUVtoBGR16x8_AVX2, "I444ToRGB24", [](benchmark::State& s) { libyuvDecode(s, 3, I444_OUT(I444ToRGB24)); }},
};

// Collects MP/s per run so the ratios can be printed after all have run.
// With --benchmark_repetitions the best repetition counts, which keeps the
// ratios steady on a machine that other work shares.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by the full run name, such as "RGBAtoYUV/plain", which main rebuilds to look it up.
    // Options like a fixed iteration count or real time would add a suffix to that name, and the
    // lookup would miss.
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Aggregate runs such as the mean and standard deviation are passed over, since they share
        // the run name and would mix with the measured rates.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) {
                // A new key starts at zero, and the maximum keeps the best run: 900, 1100 and 1000
                // leave 1100.
                double& rate = rates[run.run_name.str()];
                rate = std::max(rate, double(run.counters.at("MP/s")));
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

// libyuv limited to the instruction sets our kernels use, for a like-for-like figure.
void withLibyuvUpToSSSE3(benchmark::State& state, void (*reference)(benchmark::State&))
{
    libyuv::MaskCpuFlags(libyuv::kCpuInitialized | libyuv::kCpuHasX86 | libyuv::kCpuHasSSE2 | libyuv::kCpuHasSSSE3);
    reference(state);
    // The mask applies to the whole process; without setting all bits again, the plain "/libyuv"
    // runs that follow would be held back too.
    libyuv::MaskCpuFlags(-1);
}

// Decides whether the AVX2 kernels are registered at all, because running one on a processor
// without AVX2 would end in an illegal instruction.
bool hasAVX2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

void registerAll()
{
    // The lambdas run later, from RunSpecifiedBenchmarks, and hold a reference to the table entry;
    // that works because the tables live as long as the program.
    for (const EncoderSubject& e : kEncoders) {
        benchmark::RegisterBenchmark((std::string(e.name) + "/plain").c_str(), [&e](benchmark::State& s) { encodeFrames(s, e.plain, e.format, e.bytesPerPixel); });
        benchmark::RegisterBenchmark((std::string(e.name) + "/vector").c_str(), [&e](benchmark::State& s) { encodeFrames(s, e.vector, e.format, e.bytesPerPixel); });
        if (hasAVX2())
            benchmark::RegisterBenchmark((std::string(e.name) + "/avx2").c_str(), [&e](benchmark::State& s) { encodeFrames(s, e.avx2, e.format, e.bytesPerPixel); });
        benchmark::RegisterBenchmark((std::string(e.name) + "/libyuv").c_str(), e.reference);
        // The reference is passed as an extra argument, so the same function is timed twice, once
        // with all instruction sets and once under the mask.
        benchmark::RegisterBenchmark((std::string(e.name) + "/libyuv-ssse3").c_str(), withLibyuvUpToSSSE3, e.reference);
    }
    // The variant names must match those of the encoders, since main looks up both kinds with the
    // same suffixes.
    for (const DecoderSubject& d : kDecoders) {
        benchmark::RegisterBenchmark((std::string(d.name) + "/plain").c_str(), [&d](benchmark::State& s) { decodeFrames(s, d.plain, d.bytesPerPixel); });
        benchmark::RegisterBenchmark((std::string(d.name) + "/vector").c_str(), [&d](benchmark::State& s) { decodeFrames(s, d.vector, d.bytesPerPixel); });
        if (hasAVX2())
            benchmark::RegisterBenchmark((std::string(d.name) + "/avx2").c_str(), [&d](benchmark::State& s) { decodeFrames(s, d.avx2, d.bytesPerPixel); });
        benchmark::RegisterBenchmark((std::string(d.name) + "/libyuv").c_str(), d.reference);
        benchmark::RegisterBenchmark((std::string(d.name) + "/libyuv-ssse3").c_str(), withLibyuvUpToSSSE3, d.reference);
    }
}

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    registerAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // "vector" is the SSE2 or SSSE3 kernel and is set against libyuv held to
    // SSSE3; "best" is the AVX2 kernel where the processor has it, set
    // against libyuv with all its instruction sets.
    std::printf("\nMP/s           %10s %10s %10s %10s %13s %13s %13s  %s\n", "plain", "vector", "avx2", "libyuv",
                "libyuv-ssse3", "best/libyuv", "vector/ssse3", "libyuv reference (4:4:4 planes)");
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& e : kEncoders) rows.emplace_back(e.name, e.referenceName);
    for (const auto& d : kDecoders) rows.emplace_back(d.name, d.referenceName);
    for (const auto& [name, referenceName] : rows) {
        // A variant that was filtered out or not registered counts as 0, so without AVX2 the best
        // rate is simply the vector one.
        const auto rate = [&](const char* variant) {
            auto found = reporter.rates.find(name + "/" + variant);
            return found == reporter.rates.end() ? 0.0 : found->second;
        };
        const double best = std::max(rate("vector"), rate("avx2"));
        // Leaves out rows where neither fast kernel ran. With vector 900, avx2 1500, libyuv 1000
        // and libyuv-ssse3 750, the ratios are 1.50x and 1.20x. The floor of 1.0 avoids a division
        // by zero when a reference did not run.
        if (best > 0)
            std::printf("%-14s %10.0f %10.0f %10.0f %10.0f %13.0f %12.2fx %12.2fx  %s\n", name.c_str(), rate("plain"),
                        rate("vector"), rate("avx2"), rate("libyuv"), rate("libyuv-ssse3"),
                        best / std::max(rate("libyuv"), 1.0), rate("vector") / std::max(rate("libyuv-ssse3"), 1.0),
                        referenceName.c_str());
    }
    std::printf("goal: best/libyuv >= 1.2 in every row. * libyuv has no 4:4:4 conversion to A,R,G,B bytes; "
                "I444ToARGB does the same work in another byte order.\n");
    benchmark::Shutdown();
    return 0;
}
