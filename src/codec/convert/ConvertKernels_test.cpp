// Every vector kernel against its plain reference, byte for byte, over many
// seeded random blocks, extremes, odd strides, unaligned and upward rows, with
// guard bytes around every row.
#include "Converters.h"
#include "ProcessorFeatures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kGuard = 0xC5;
constexpr int kRounds = 400;

// The codec's own tests, so that a cap in QVX_CPU_FEATURES holds here too.
bool cpuHas(const char* feature)
{
    if (std::string(feature) == "avx2")
        return has_avx2();
    if (std::string(feature) == "ssse3")
        return has_ssse3();
    return has_sse2();
}

// Row layouts a frame can hand a kernel: stride and start offset. A negative
// stride starts at the last row.
struct Layout {
    int64_t extraBytes;
    int offset;
    bool upward;
};
const Layout kLayouts[] = {{0, 0, false}, {16, 0, false}, {5, 1, false}, {3, 7, true}, {32, 3, true}};

struct Frame {
    std::vector<uint8_t> bytes;
    uint8_t* origin;
    int64_t rowBytes;
    int rowSize;
};

Frame makeFrame(int rowSize, const Layout& layout)
{
    const int64_t stride = rowSize + layout.extraBytes;
    Frame frame{std::vector<uint8_t>(size_t(stride * 8 + 64), kGuard), nullptr, 0, rowSize};
    uint8_t* base = frame.bytes.data() + 16 + layout.offset;
    frame.origin = layout.upward ? base + 7 * stride : base;
    frame.rowBytes = layout.upward ? -stride : stride;
    return frame;
}

// Mostly random bytes, but some rounds only extremes, which reach every clamp.
void fillPixels(Frame& frame, std::mt19937& random, int round)
{
    for (int r = 0; r < 8; ++r)
        for (int i = 0; i < frame.rowSize; ++i) {
            const uint32_t value = random();
            frame.origin[r * frame.rowBytes + i] = round % 4 == 1 ? (value & 1 ? 0xFF : 0x00) : uint8_t(value);
        }
}

void fillBlock(YUVBlock16x8& block, std::mt19937& random, int round)
{
    auto* bytes = reinterpret_cast<uint8_t*>(&block);
    for (size_t i = 0; i < sizeof block; ++i) {
        const uint32_t value = random();
        bytes[i] = round % 4 == 1 ? (value & 1 ? 0xFF : 0x00) : uint8_t(value);
    }
}

// The vector decoders take luma below 16 as 16.
YUVBlock16x8 withLumaRaisedTo16(const YUVBlock16x8& block)
{
    YUVBlock16x8 raised = block;
    for (uint8_t& y : raised.Y)
        y = std::max<uint8_t>(y, 16);
    return raised;
}

struct EncoderCase {
    const char* name;
    YUVEncoder reference, kernel;
    int bytesPerPixel;
    const char* feature;
};

const EncoderCase kEncoders[] = {
    {"RGBA SSE2", RGBAtoYUV16x8, RGBAtoYUV16x8_SSE2, 4, "sse2"},
    {"BGRA SSE2", BGRAtoYUV16x8, BGRAtoYUV16x8_SSE2, 4, "sse2"},
    {"RGB SSE2", RGBtoYUV16x8, RGBtoYUV16x8_SSE2, 3, "sse2"},
    {"BGR SSE2", BGRtoYUV16x8, BGRtoYUV16x8_SSE2, 3, "sse2"},
    {"RGB SSSE3", RGBtoYUV16x8, RGBtoYUV16x8_SSSE3, 3, "ssse3"},
    {"BGR SSSE3", BGRtoYUV16x8, BGRtoYUV16x8_SSSE3, 3, "ssse3"},
    {"RGB565 SSE2", RGB565toYUV16x8, RGB565toYUV16x8_SSE2, 2, "sse2"},
    {"BGR555 SSE2", BGR555toYUV16x8, BGR555toYUV16x8_SSE2, 2, "sse2"},
    {"RGBA AVX2", RGBAtoYUV16x8, RGBAtoYUV16x8_AVX2, 4, "avx2"},
    {"BGRA AVX2", BGRAtoYUV16x8, BGRAtoYUV16x8_AVX2, 4, "avx2"},
    {"RGB AVX2", RGBtoYUV16x8, RGBtoYUV16x8_AVX2, 3, "avx2"},
    {"BGR AVX2", BGRtoYUV16x8, BGRtoYUV16x8_AVX2, 3, "avx2"},
    {"RGB565 AVX2", RGB565toYUV16x8, RGB565toYUV16x8_AVX2, 2, "avx2"},
    {"BGR555 AVX2", BGR555toYUV16x8, BGR555toYUV16x8_AVX2, 2, "avx2"},
};

TEST(ConvertKernels, EncodersMatchReference)
{
    for (const EncoderCase& c : kEncoders) {
        if (!cpuHas(c.feature))
            continue;
        for (const Layout& layout : kLayouts) {
            const unsigned seed = std::random_device{}();
            std::mt19937 random(seed);
            Frame frame = makeFrame(16 * c.bytesPerPixel, layout);
            for (int round = 0; round < kRounds; ++round) {
                fillPixels(frame, random, round);
                const std::vector<uint8_t> before = frame.bytes;
                YUVBlock16x8 expected, actual;
                c.reference(frame.origin, frame.rowBytes, &expected);
                c.kernel(frame.origin, frame.rowBytes, &actual);
                ASSERT_EQ(0, std::memcmp(&expected, &actual, sizeof expected))
                    << c.name << " differs, seed " << seed << " round " << round << " stride " << frame.rowBytes;
                ASSERT_EQ(before, frame.bytes) << c.name << " wrote into its source";
            }
        }
    }
}

TEST(ConvertKernels, SixteenBitEncodersMatchOnEveryWord)
{
    for (const EncoderCase& c : kEncoders) {
        if (c.bytesPerPixel != 2 || !cpuHas(c.feature))
            continue;
        // Every word, then the first block's words again, so that the
        // shifted blocks at the end still hold 128 words.
        std::vector<uint8_t> words((65536 + 128) * 2);
        for (uint32_t i = 0; i < 65536 + 128; ++i) {
            const uint32_t w = i % 65536;
            words[2 * i] = uint8_t(w);
            words[2 * i + 1] = uint8_t(w >> 8);
        }
        // 512 blocks of 128 words cover all 65,536 words at each shift;
        // shifted starts put each word at several positions of a block.
        for (int shift = 0; shift < 128; shift += 37)
            for (int block = 0; block < 512; ++block) {
                const uint8_t* pixels = words.data() + 2 * (block * 128 + shift);
                YUVBlock16x8 expected, actual;
                c.reference(pixels, 32, &expected);
                c.kernel(pixels, 32, &actual);
                ASSERT_EQ(0, std::memcmp(&expected, &actual, sizeof expected)) << c.name << " block " << block;
            }
    }
}

struct DecoderCase {
    const char* name;
    YUVDecoder reference, kernel;
    int bytesPerPixel;
    const char* feature;
};

const DecoderCase kDecoders[] = {
    {"RGBA SSE2", YUVtoRGBA16x8, YUVtoRGBA16x8_SSE2, 4, "sse2"},
    {"ARGB SSE2", YUVtoARGB16x8, YUVtoARGB16x8_SSE2, 4, "sse2"},
    {"BGRA SSE2", YUVtoBGRA16x8, YUVtoBGRA16x8_SSE2, 4, "sse2"},
    {"RGB SSE2", YUVtoRGB16x8, YUVtoRGB16x8_SSE2, 3, "sse2"},
    {"BGR SSE2", YUVtoBGR16x8, YUVtoBGR16x8_SSE2, 3, "sse2"},
    {"RGB SSSE3", YUVtoRGB16x8, YUVtoRGB16x8_SSSE3, 3, "ssse3"},
    {"BGR SSSE3", YUVtoBGR16x8, YUVtoBGR16x8_SSSE3, 3, "ssse3"},
    {"RGBA AVX2", YUVtoRGBA16x8, YUVtoRGBA16x8_AVX2, 4, "avx2"},
    {"ARGB AVX2", YUVtoARGB16x8, YUVtoARGB16x8_AVX2, 4, "avx2"},
    {"BGRA AVX2", YUVtoBGRA16x8, YUVtoBGRA16x8_AVX2, 4, "avx2"},
    {"RGB AVX2", YUVtoRGB16x8, YUVtoRGB16x8_AVX2, 3, "avx2"},
    {"BGR AVX2", YUVtoBGR16x8, YUVtoBGR16x8_AVX2, 3, "avx2"},
};

// Bands of one to three blocks side by side: each block lands in its own
// 16 pixels of the rows, and the guard bytes after the band survive.
TEST(ConvertKernels, DecodersMatchReferenceAndStayInsideTheirRows)
{
    constexpr int kMostBlocks = 3;
    for (const DecoderCase& c : kDecoders) {
        if (!cpuHas(c.feature))
            continue;
        for (const Layout& layout : kLayouts) {
            const unsigned seed = std::random_device{}();
            std::mt19937 random(seed);
            Frame expected = makeFrame(16 * c.bytesPerPixel * kMostBlocks, layout);
            Frame actual = makeFrame(16 * c.bytesPerPixel * kMostBlocks, layout);
            for (int round = 0; round < kRounds; ++round) {
                const int count = 1 + round % kMostBlocks;
                YUVBlock16x8 blocks[kMostBlocks], raised[kMostBlocks];
                for (int i = 0; i < count; ++i) {
                    fillBlock(blocks[i], random, round);
                    raised[i] = withLumaRaisedTo16(blocks[i]);
                }
                c.reference(expected.origin, expected.rowBytes, raised, count);
                c.kernel(actual.origin, actual.rowBytes, blocks, count);
                // Guard bytes between and around the rows must survive too.
                ASSERT_EQ(expected.bytes, actual.bytes) << c.name << " differs, seed " << seed << " round " << round
                                                        << " blocks " << count << " stride " << actual.rowBytes;
            }
        }
    }
}

// Luma and chroma planes at a layout's stride and offset, guard bytes
// between and around their rows.
struct I420Frame {
    std::vector<uint8_t> bytes;
    I420Planes planes;
};

I420Frame makeI420Frame(const Layout& layout)
{
    const int64_t yStride = 16 + layout.extraBytes, chromaStride = 8 + layout.extraBytes;
    const int64_t ySize = yStride * 8, chromaSize = chromaStride * 4, gap = 32;
    I420Frame frame{std::vector<uint8_t>(size_t(gap + ySize + gap + chromaSize + gap + chromaSize + gap), kGuard), {}};
    uint8_t* y = frame.bytes.data() + gap + layout.offset;
    uint8_t* u = y + ySize + gap;
    uint8_t* v = u + chromaSize + gap;
    if (layout.upward)
        frame.planes = {y + 7 * yStride, u + 3 * chromaStride, v + 3 * chromaStride, -yStride, -chromaStride};
    else
        frame.planes = {y, u, v, yStride, chromaStride};
    return frame;
}

TEST(ConvertKernels, I420WritersMatchReferenceAndStayInsideTheirRows)
{
    for (const Layout& layout : kLayouts) {
        const unsigned seed = std::random_device{}();
        std::mt19937 random(seed);
        I420Frame expected = makeI420Frame(layout);
        I420Frame actual = makeI420Frame(layout);
        for (int round = 0; round < kRounds; ++round) {
            YUVBlock16x8 block;
            fillBlock(block, random, round);
            YUVBlockToI420(&block, expected.planes);
            YUVBlockToI420_SSE2(&block, actual.planes);
            ASSERT_EQ(expected.bytes, actual.bytes)
                << "I420 SSE2 differs, seed " << seed << " round " << round << " stride " << actual.planes.yStride;
        }
    }
}

}
