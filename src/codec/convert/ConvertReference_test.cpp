// Known values of the plain reference converters.
#include "Converters.h"
#include "ProcessorFeatures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

struct Rgb {
    int r, g, b;
};
struct Yuv {
    int y, u, v;
};

// Encodes 16x8 identical pixels in rows without padding. The length of pixel sets the stride, so
// it must equal the encoder's bytes per pixel: 3 bytes give rows of 48.
YUVBlock16x8 encodeUniform(YUVEncoder encoder, const std::vector<uint8_t>& pixel)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 128; ++i)
        pixels.insert(pixels.end(), pixel.begin(), pixel.end());
    YUVBlock16x8 block;
    encoder(pixels.data(), int64_t(16 * pixel.size()), &block);
    return block;
}

// A failed ASSERT leaves only this helper, so the calling test still goes on to its next case.
void expectUniform(const YUVBlock16x8& block, Yuv expected)
{
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(block.Y[i], expected.y) << "sample " << i;
        ASSERT_EQ(block.U[i], expected.u) << "sample " << i;
        ASSERT_EQ(block.V[i], expected.v) << "sample " << i;
    }
}

TEST(RGBToYUV, WorkedExamplesHoldForEveryByteOrder)
{
    // Black has luma 16 and white 235, both with neutral chroma 128. Pure red reaches 240 in V,
    // pure blue 240 in U.
    const std::vector<std::pair<Rgb, Yuv>> cases = {
        {{0, 0, 0}, {16, 128, 128}},     {{255, 255, 255}, {235, 128, 128}}, {{128, 128, 128}, {126, 128, 128}},
        {{255, 0, 0}, {82, 90, 240}},    {{0, 255, 0}, {145, 54, 34}},       {{0, 0, 255}, {41, 240, 110}},
        {{200, 100, 50}, {123, 91, 175}}, {{16, 235, 128}, {151, 113, 39}},
    };
    for (const auto& [rgb, yuv] : cases) {
        SCOPED_TRACE(testing::Message() << rgb.r << "," << rgb.g << "," << rgb.b);
        const auto R = uint8_t(rgb.r), G = uint8_t(rgb.g), B = uint8_t(rgb.b);
        // All four byte orders must give the same block. The fourth byte is neither 0 nor 255 and
        // differs between the two calls, to expose an encoder that uses it.
        expectUniform(encodeUniform(RGBAtoYUV16x8, {R, G, B, 0x5A}), yuv);
        expectUniform(encodeUniform(BGRAtoYUV16x8, {B, G, R, 0xA5}), yuv);
        expectUniform(encodeUniform(RGBtoYUV16x8, {R, G, B}), yuv);
        expectUniform(encodeUniform(BGRtoYUV16x8, {B, G, R}), yuv);
    }
}

TEST(RGBToYUV, GreyHasNeutralChromaAndAlphaIsIgnored)
{
    for (int level = 0; level < 256; ++level) {
        const auto x = uint8_t(level);
        const YUVBlock16x8 opaque = encodeUniform(RGBAtoYUV16x8, {x, x, x, 0xFF});
        const YUVBlock16x8 clear = encodeUniform(RGBAtoYUV16x8, {x, x, x, 0x00});
        EXPECT_EQ(opaque.U[0], 128);
        EXPECT_EQ(opaque.V[0], 128);
        EXPECT_EQ(0, std::memcmp(&opaque, &clear, sizeof opaque));
    }
}

TEST(RGB16ToYUV, WorkedExamples)
{
    struct Case {
        YUVEncoder encoder;
        uint16_t word;
        Yuv expected;
    };
    // Red sits in the low five bits of a 565 word but in bits 10 to 14 of a 555 word: 0x001F gives
    // V 238 in the first and U 237 in the second. Bit 15 of a 555 word has no effect, so 0x0000
    // and 0x8000 agree. Black and white give luma 18 and 233, or 19 and 232, so the expectations
    // for 24-bit pixels do not carry over.
    const Case cases[] = {
        {RGB565toYUV16x8, 0x0000, {18, 129, 129}}, {RGB565toYUV16x8, 0xFFFF, {233, 127, 127}},
        {RGB565toYUV16x8, 0x001F, {82, 92, 238}},  {RGB565toYUV16x8, 0x07E0, {146, 55, 36}},
        {RGB565toYUV16x8, 0xF800, {43, 238, 111}}, {RGB565toYUV16x8, 0x8410, {128, 129, 129}},
        {RGB565toYUV16x8, 0x1234, {95, 92, 173}},  {BGR555toYUV16x8, 0x0000, {19, 128, 128}},
        {BGR555toYUV16x8, 0x8000, {19, 128, 128}}, {BGR555toYUV16x8, 0x7FFF, {232, 128, 128}},
        {BGR555toYUV16x8, 0x7C00, {83, 91, 237}},  {BGR555toYUV16x8, 0x03E0, {145, 56, 37}},
        {BGR555toYUV16x8, 0x001F, {44, 237, 110}}, {BGR555toYUV16x8, 0x1234, {112, 154, 81}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        // The low byte comes first in memory: 0x1234 is passed as 0x34, 0x12.
        expectUniform(encodeUniform(c.encoder, {uint8_t(c.word), uint8_t(c.word >> 8)}), c.expected);
    }
}

struct DecodeCase {
    Yuv in;
    // Result of the plain decoders, which use luma below 16 as it is: {8, 128, 255} gives red 193
    // here but 203 in the vector kernels.
    Rgb plain;
};

// One block whose row 0 holds the given samples, one per pixel.
YUVBlock16x8 blockWithRow(const std::vector<Yuv>& samples)
{
    // The braces zero the samples left unset, so the converters, which take a whole block, read
    // defined values.
    YUVBlock16x8 block{};
    for (size_t i = 0; i < samples.size(); ++i) {
        block.Y[i] = uint8_t(samples[i].y);
        block.U[i] = uint8_t(samples[i].u);
        block.V[i] = uint8_t(samples[i].v);
    }
    return block;
}

// Sixteen cases fill row 0 exactly. Decoding does not quite undo encoding: pure green encodes to
// {145, 54, 34}, which comes back as {0, 255, 1}. All zeros is not black, because chroma 0 is far
// from neutral: green stays at 135.
const std::vector<DecodeCase> kPlainDecodes = {
    {{16, 128, 128}, {0, 0, 0}},     {{235, 128, 128}, {255, 255, 255}}, {{126, 128, 128}, {128, 128, 128}},
    {{81, 90, 240}, {254, 0, 0}},    {{145, 54, 34}, {0, 255, 1}},       {{41, 240, 110}, {0, 0, 255}},
    {{100, 129, 127}, {96, 98, 100}}, {{180, 30, 200}, {255, 171, 0}},   {{0, 0, 0}, {0, 135, 0}},
    {{255, 255, 255}, {255, 125, 255}}, {{101, 61, 77}, {17, 167, 0}},   {{101, 61, 65}, {0, 176, 0}},
    {{8, 128, 255}, {193, 0, 0}},    {{15, 255, 0}, {0, 53, 255}},       {{31, 0, 118}, {1, 76, 0}},
    {{200, 100, 150}, {249, 207, 158}},
};

TEST(YUVToRGB, PlainWorkedExamplesInEveryLayout)
{
    std::vector<Yuv> samples;
    for (const auto& c : kPlainDecodes)
        samples.push_back(c.in);
    const YUVBlock16x8 block = blockWithRow(samples);
    // Only row 0 is checked, but a decoder writes all eight rows, so the buffers must hold them;
    // the three-byte formats fill 8 * 48 of the bytes.
    std::array<uint8_t, 8 * 64> rgba{}, argb{}, bgra{}, rgb{}, bgr{};
    YUVtoRGBA16x8(rgba.data(), 64, &block, 1);
    YUVtoARGB16x8(argb.data(), 64, &block, 1);
    YUVtoBGRA16x8(bgra.data(), 64, &block, 1);
    YUVtoRGB16x8(rgb.data(), 48, &block, 1);
    YUVtoBGR16x8(bgr.data(), 48, &block, 1);
    for (size_t i = 0; i < kPlainDecodes.size(); ++i) {
        const Rgb e = kPlainDecodes[i].plain;
        SCOPED_TRACE(testing::Message() << "pixel " << i);
        // The outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((std::array<int, 4>{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]}),
                  (std::array<int, 4>{e.r, e.g, e.b, 255}));
        EXPECT_EQ((std::array<int, 4>{argb[4 * i], argb[4 * i + 1], argb[4 * i + 2], argb[4 * i + 3]}),
                  (std::array<int, 4>{255, e.r, e.g, e.b}));
        EXPECT_EQ((std::array<int, 4>{bgra[4 * i], bgra[4 * i + 1], bgra[4 * i + 2], bgra[4 * i + 3]}),
                  (std::array<int, 4>{e.b, e.g, e.r, 255}));
        EXPECT_EQ((std::array<int, 3>{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}), (std::array<int, 3>{e.r, e.g, e.b}));
        EXPECT_EQ((std::array<int, 3>{bgr[3 * i], bgr[3 * i + 1], bgr[3 * i + 2]}), (std::array<int, 3>{e.b, e.g, e.r}));
    }
}

TEST(YUVToRGB, VectorKernelsRaiseLumaBelow16)
{
    if (!has_sse2())
        GTEST_SKIP() << "SSE2 kernels not allowed here";
    // Luma 0 to 15 must decode as 16 would: {0, 0, 0} gives green 154, against 135 from the plain
    // decoders. {255, 255, 255} decodes alike in both.
    const std::vector<std::pair<Yuv, Rgb>> cases = {
        {{16, 128, 128}, {0, 0, 0}},     {{128, 128, 128}, {130, 130, 130}}, {{255, 0, 0}, {74, 255, 20}},
        {{0, 128, 128}, {0, 0, 0}},      {{8, 128, 255}, {203, 0, 0}},       {{0, 0, 0}, {0, 154, 0}},
        {{15, 255, 0}, {0, 54, 255}},    {{12, 200, 60}, {0, 27, 145}},      {{255, 255, 255}, {255, 125, 255}},
    };
    std::vector<Yuv> samples;
    for (const auto& c : cases)
        samples.push_back(c.first);
    const YUVBlock16x8 block = blockWithRow(samples);
    std::array<uint8_t, 8 * 48> rgb{};
    YUVtoRGB16x8_SSE2(rgb.data(), 48, &block, 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Rgb e = cases[i].second;
        EXPECT_EQ((std::array<int, 3>{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]}), (std::array<int, 3>{e.r, e.g, e.b}))
            << "pixel " << i;
    }
}

TEST(YUVToRGB, RowConvertersMatchBlockRows)
{
    YUVBlock16x8 block;
    // The casts wrap modulo 256, so luma 37 * 7 = 259 is stored as 3. Some samples, such as the
    // first three (0, 7, 14), lie below 16.
    for (int i = 0; i < 128; ++i) {
        block.Y[i] = uint8_t(i * 7);
        block.U[i] = uint8_t(i * 13 + 5);
        block.V[i] = uint8_t(255 - i * 3);
    }
    using RowConverter = void (*)(__m128i, __m128i, __m128i, uint8_t*);
    // Each row function is paired with the block decoder of its own family, because plain and SSE2
    // results differ for luma below 16.
    const struct {
        YUVDecoder block;
        RowConverter row;
        int bytesPerPixel;
        bool sse2;
    } pairs[] = {
        {YUVtoRGBA16x8, YUVtoRGBA16Pixels, 4, false},
        {YUVtoARGB16x8, YUVtoARGB16Pixels, 4, false},
        {YUVtoBGRA16x8, YUVtoBGRA16Pixels, 4, false},
        {YUVtoRGB16x8, YUVtoRGB16Pixels, 3, false},
        {YUVtoBGR16x8, YUVtoBGR16Pixels, 3, false},
        {YUVtoRGBA16x8_SSE2, YUVtoRGBA16Pixels_SSE2, 4, true},
        {YUVtoARGB16x8_SSE2, YUVtoARGB16Pixels_SSE2, 4, true},
        {YUVtoBGRA16x8_SSE2, YUVtoBGRA16Pixels_SSE2, 4, true},
        {YUVtoRGB16x8_SSE2, YUVtoRGB16Pixels_SSE2, 3, true},
        {YUVtoBGR16x8_SSE2, YUVtoBGR16Pixels_SSE2, 3, true},
    };
    for (const auto& pair : pairs) {
        if (pair.sse2 && !has_sse2())
            continue;
        const int rowSize = 16 * pair.bytesPerPixel;
        std::vector<uint8_t> fromBlock(8 * rowSize), fromRows(8 * rowSize);
        pair.block(fromBlock.data(), rowSize, &block, 1);
        for (int r = 0; r < 8; ++r) {
            // The aligned load needs planes that start on a 16-byte boundary; steps of 16 then
            // keep each row aligned.
            const auto load = [&](const uint8_t* plane) { return _mm_load_si128(reinterpret_cast<const __m128i*>(plane + 16 * r)); };
            pair.row(load(block.Y), load(block.U), load(block.V), fromRows.data() + r * rowSize);
        }
        EXPECT_EQ(fromBlock, fromRows);
    }
}

TEST(VectorLanes, AdditionWrapsAround)
{
    V16 one;
    for (auto& lane : one.lane)
        lane = 1;
    // 32767 + 1 is 0x8000 in a 16-bit lane; a saturating add would stay at 32767.
    const __m128i sum = _mm_set1_epi16(32767) + one;
    // The extract returns the lane zero-extended, as 32768, so the cast is needed to read it as
    // signed.
    EXPECT_EQ(int16_t(_mm_extract_epi16(sum, 3)), -32768);
}

}
