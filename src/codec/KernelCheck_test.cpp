// Every variant of the block kernels against the plain one: the same
// planes, random and cut from real captures, through each variant this
// processor may run, at every level with code tables, compared
// byte for byte. A mismatch names the kernel, level, plane and seed;
// QVX_CHECK_SEED=N repeats a run.
#include "BlockCoder.h"
#include "Converters.h"
#include "HuffmanCodec.h"
#include "ProcessorFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The samples come first and so share the alignment of the struct, which puts both 64-byte strips
// of a plane on a 16-byte boundary.
struct alignas(16) Plane {
    uint8_t samples[128];
    std::string kind;
};

unsigned checkSeed()
{
    // Being static, the seed is settled once, so the planes and every failure message agree on it.
    // Text that is no number reads as seed 0.
    static const unsigned seed = [] {
        const char* given = std::getenv("QVX_CHECK_SEED");
        return given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    }();
    return seed;
}

// Stands in as the availability test of the plain decoder, which needs no processor feature.
bool always() { return true; }
// The feature tests return int32_t, so a pointer to one does not fit the bool (*)() of Variant;
// these wrappers convert the result.
bool sse2() { return has_sse2(); }
bool ssse3() { return has_ssse3(); }
bool avx2() { return has_avx2(); }

template <typename Function>
struct Variant {
    const char* name;
    Function function;
    // Asked before each use of the function, since running instructions the processor lacks would
    // end the whole test program.
    bool (*available)();
};

// The screen content the codec meets: noise, extremes, smooth shades, flat
// and nearly flat areas, two-colour text.
std::vector<Plane> randomPlanes(std::mt19937& random)
{
    std::vector<Plane> planes;
    for (int i = 0; i < 600; ++i) {
        Plane plane;
        const int kind = i % 6;
        const uint8_t base = uint8_t(random()), other = uint8_t(random());
        for (int s = 0; s < 128; ++s) {
            // Drawn for every sample, even where the kind ignores it, so each plane uses up 130
            // draws and changing one kind leaves the planes after it as they were.
            const uint32_t r = random();
            switch (kind) {
            case 0: plane.samples[s] = uint8_t(r); break;
            case 1: plane.samples[s] = r & 1 ? 255 : 0; break;
            // The sum peaks at 127 + 75 + 21 + 4 = 227, so the gradient never reaches the upper
            // clamp and keeps its slope everywhere.
            case 2: plane.samples[s] = uint8_t(std::clamp<int>(base / 2 + (s % 16) * 5 + (s / 16) * 3 + int(r % 5), 0, 255)); break;
            case 3: plane.samples[s] = base; break;
            // Each sample has a chance of 1 in 128 to differ, so a plane has one odd sample on
            // average and sometimes none.
            case 4: plane.samples[s] = s == int(r % 128) ? other : base; break;
            default: plane.samples[s] = r % 5 == 0 ? other : base; break;
            }
        }
        static const char* const kinds[] = {"noise", "extremes", "smooth", "flat", "nearly flat", "two-colour"};
        plane.kind = std::string(kinds[kind]) + " #" + std::to_string(i);
        planes.push_back(plane);
    }
    // Black and white stripes and checks: the largest coefficients, some of
    // them beyond a signed byte at level 2.
    for (int columns = 0; columns < 16; ++columns)
        for (int rows = 0; rows < 16; ++rows) {
            Plane plane;
            // Four bits choose the columns and four the rows of a 4x4 tile that repeats over the
            // plane. With columns 5 and rows 0, bits 0 and 2 are set, so columns 0 and 2 of each
            // tile are white; a set row bit inverts its row.
            for (int s = 0; s < 128; ++s)
                plane.samples[s] = ((columns >> (s % 4) ^ rows >> (s / 16 % 4)) & 1) ? 255 : 0;
            plane.kind = "pattern " + std::to_string(columns) + "/" + std::to_string(rows);
            planes.push_back(plane);
        }
    return planes;
}

// The Y, U and V planes of blocks of one frame of each capture, every
// varied plane the random draw picks and a few flat ones.
std::vector<Plane> capturePlanes(std::mt19937& random)
{
    constexpr int kWidth = 1920, kHeight = 1080;
    std::vector<Plane> planes;
    for (const char* name : {"screen-browser.mkv", "screen-terminal.mkv"}) {
        // The filter picks the frame with index 5, the sixth, and writes it as bare BGRA bytes.
        // The comma is escaped because ffmpeg would otherwise take it as the end of the filter.
        const std::string command = "ffmpeg -v error -i '" + std::string(TAVRIN_MEDIA_DIR) + "/" + name
            + "' -vf \"select='eq(n\\,5)'\" -vsync 0 -frames:v 1 -f rawvideo -pix_fmt bgra -";
        std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4);
        FILE* pipe = popen(command.c_str(), "r");
        // Only a full frame of 1920 * 1080 * 4 = 8,294,400 bytes counts. A missing file, a missing
        // ffmpeg or a smaller picture gives fewer, and the capture is skipped; RealPlanesWereFound
        // is what reports that.
        const bool read = pipe && std::fread(frame.data(), 1, frame.size(), pipe) == frame.size();
        if (pipe)
            pclose(pipe);
        if (!read)
            continue;
        int flat = 0;
        // 135 rows of 120 blocks cover the frame exactly, so no block is cut at an edge.
        for (int by = 0; by < kHeight / 8; ++by)
            for (int bx = 0; bx < kWidth / 16; ++bx) {
                YUVBlock16x8 block;
                BGRAtoYUV16x8(frame.data() + (size_t(by) * 8 * kWidth + size_t(bx) * 16) * 4, kWidth * 4, &block);
                const uint8_t* sources[] = {block.Y, block.U, block.V};
                for (int p = 0; p < 3; ++p) {
                    const bool uniform = std::all_of(sources[p], sources[p] + 128, [&](uint8_t s) { return s == sources[p][0]; });
                    // Flat planes are taken by count, the 1st, 501st, 1001st and so on of each
                    // capture, and use no random draw. Of the varied ones about one in eight is
                    // kept.
                    if (uniform ? flat++ % 500 != 0 : random() % 8 != 0)
                        continue;
                    Plane plane;
                    std::memcpy(plane.samples, sources[p], 128);
                    plane.kind = std::string(name) + " block " + std::to_string(bx) + "," + std::to_string(by) + " plane "
                        + "YUV"[p];
                    planes.push_back(plane);
                }
            }
    }
    return planes;
}

const std::vector<Plane>& checkPlanes()
{
    static const std::vector<Plane> planes = [] {
        std::mt19937 random(checkSeed());
        // The made-up planes must be drawn before the captures: both share one generator, and in
        // this order a seed gives the same made-up planes whether or not the captures can be read.
        std::vector<Plane> all = randomPlanes(random);
        const std::vector<Plane> real = capturePlanes(random);
        all.insert(all.end(), real.begin(), real.end());
        return all;
    }();
    return planes;
}

// Puts into one line all that is needed to repeat a failure: kernel, level, plane and seed.
std::string where(const char* kernel, int level, const Plane& plane)
{
    return std::string(kernel) + " differs from the plain kernel at level " + std::to_string(level) + ", " + plane.kind
        + ", seed " + std::to_string(checkSeed()) + " (QVX_CHECK_SEED repeats it)";
}

struct Settings {
    explicit Settings(int level) : pointer(createQvxDCT4x4Settings(level)) {}
    SettingsPointer pointer;
};

TEST(KernelCheck, RealPlanesWereFound)
{
    size_t real = 0;
    // Planes from a capture carry its file name in their kind, which no made-up plane does.
    for (const Plane& plane : checkPlanes())
        real += plane.kind.find(".mkv") != std::string::npos;
    EXPECT_GT(real, 1000u) << "the captures in " << TAVRIN_MEDIA_DIR << " could not be read";
}

TEST(KernelCheck, ForwardTransformsGiveThePlainLevels)
{
    const Variant<QuantizeStripFunction> variants[] = {{"quantizeStrip_SSE2", quantizeStrip_SSE2, sse2},
                                                      {"quantizeStrip_SSSE3", quantizeStrip_SSSE3, ssse3},
                                                      {"quantizeStrip_AVX2", quantizeStrip_AVX2, avx2}};
    // createQvxDCT4x4Settings returns null outside this range, so the loop must not go beyond it.
    for (int level = kLowestCodedLevel; level <= kHighestCodedLevel; ++level) {
        const Settings settings(level);
        for (const Plane& plane : checkPlanes())
            for (int strip = 0; strip < 2; ++strip) {
                // A strip is four rows of 16 samples, hence four 4x4 sub-blocks side by side; each
                // has its 16 levels in the order 4h + v.
                int16_t expected[4][16], actual[4][16];
                quantizeStrip_C(plane.samples + 64 * strip, settings.pointer.get(), expected);
                for (const auto& variant : variants) {
                    if (!variant.available())
                        continue;
                    variant.function(plane.samples + 64 * strip, settings.pointer.get(), actual);
                    // Compares all 128 bytes at once, so a variant must also keep the plain order
                    // of the levels, not just their values.
                    ASSERT_EQ(0, std::memcmp(expected, actual, sizeof expected)) << where(variant.name, level, plane);
                }
            }
    }
}

// The unquantised transform, in each kernel's own layout.
TEST(KernelCheck, VectorTransformsGiveThePlainCoefficients)
{
    for (const Plane& plane : checkPlanes())
        for (int strip = 0; strip < 2; ++strip) {
            const uint8_t* samples = plane.samples + 64 * strip;
            int32_t expected[4][16];  // [sub-block][4h + v]
            for (int s = 0; s < 4; ++s)
                dct_8s_32s_C(samples + 4 * s, expected[s]);
            V16 in[8], out[8];
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 16; ++c)
                    in[4 * (c / 8) + r].lane[c % 8] = samples[16 * r + c];
            for (bool bySSSE3 : {false, true}) {
                if (!(bySSSE3 ? has_ssse3() : has_sse2()))
                    continue;
                (bySSSE3 ? dct_4x_16s_16s_SSSE3 : dct_4x_16s_16s_SSE2)(in, out);
                for (int s = 0; s < 4; ++s)
                    for (int v = 0; v < 4; ++v)
                        for (int h = 0; h < 4; ++h) {
                            // Each group of four output vectors holds two sub-blocks, one in each
                            // half of the lanes. The SSSE3 kernel has one vector for each v and
                            // lanes along h; the SSE2 kernel has it the other way round. For s =
                            // 3, v = 1, h = 2 the value is in out[5], lane 6, or in out[6], lane
                            // 5.
                            const int g = s / 2, lane = 4 * (s % 2) + (bySSSE3 ? h : v);
                            const int16_t value = out[4 * g + (bySSSE3 ? v : h)].lane[lane];
                            // No quantiser takes part here, so the level in the message is just 0.
                            ASSERT_EQ(value, expected[s][4 * h + v])
                                << where(bySSSE3 ? "dct_4x_16s_16s_SSSE3" : "dct_4x_16s_16s_SSE2", 0, plane);
                        }
            }
        }
}

struct Stream {
    std::vector<uint8_t> bytes;
    // Counted from the start of the buffer, the start bits included.
    int64_t bits;
};

// The plane coded after a few bits already in the row, so that it starts
// inside a word as most planes do.
Stream codePlane(BlockCompressFunction coder, const Plane& plane, const QvxDCT4x4Settings* settings, uint32_t startBits)
{
    // The coder may for a while write up to 329 bytes past the start of a plane, more than the
    // plane keeps in the end, so the buffer is much larger than a coded plane. The fixed fill
    // makes bytes a coder leaves alone equal in both streams.
    std::vector<uint8_t> buffer(1024, 0xEE);
    BitStreamWriter writer(buffer.data());
    // The start bits alternate 0 and 1, so a coder that spoils what is already in the word is
    // caught by the comparison of the bytes.
    for (uint32_t i = 0; i < startBits; ++i)
        writer.write(i & 1, 1);
    coder(plane.samples, settings, &writer);
    const int64_t bits = writer.bitsFromBase();
    // A partly used last byte is kept: 37 bits make 5 bytes.
    buffer.resize(size_t((bits + 7) / 8));
    return {buffer, bits};
}

// The plain coder is not listed because its stream is the one the others are held to.
const Variant<BlockCompressFunction> kCoders[] = {
    {"h261_compress_16x8_block_SSE2", h261_compress_16x8_block_SSE2, sse2},
    {"h261_compress_16x8_block_SSSE3", h261_compress_16x8_block_SSSE3, ssse3},
    {"h261_compress_16x8_block_AVX2", h261_compress_16x8_block_AVX2, avx2},
};

// The plain decoder must stay first and always available: its samples become the reference for the
// entries after it.
const Variant<BlockDecompressFunction> kDecoders[] = {
    {"h261_decompress_16x8_block_C", h261_decompress_16x8_block_C, always},
    {"h261_decompress_16x8_block_SSE2", h261_decompress_16x8_block_SSE2, sse2},
    {"h261_decompress_16x8_block_SSSE3", h261_decompress_16x8_block_SSSE3, ssse3},
};

// Coders write the plain coder's bits; decoders read them back to the plain
// decoder's samples and stop where the plane ends.
TEST(KernelCheck, BlockCodersAndDecodersMatchThePlainOnes)
{
    for (int level = kLowestCodedLevel; level <= kHighestCodedLevel; ++level) {
        const Settings settings(level);
        uint32_t startBits = 0;
        for (const Plane& plane : checkPlanes()) {
            // 7 and 32 share no factor, so the start runs through all 32 positions in a word
            // before it repeats: 7, 14, 21, 28, 3 and so on.
            startBits = (startBits + 7) % 32;
            const Stream expected = codePlane(h261_compress_16x8_block_C, plane, settings.pointer.get(), startBits);
            // The start bits are not part of the plane, so they are taken off before the size is
            // held to the raw form's.
            ASSERT_LE(expected.bits - startBits, kRawPlaneBits) << where("h261_compress_16x8_block_C", level, plane);
            for (const auto& coder : kCoders) {
                if (!coder.available())
                    continue;
                const Stream actual = codePlane(coder.function, plane, settings.pointer.get(), startBits);
                ASSERT_EQ(expected.bits, actual.bits) << where(coder.name, level, plane);
                ASSERT_EQ(expected.bytes, actual.bytes) << where(coder.name, level, plane);
            }
            // Lives outside the decoder loop so that the plain decoder's samples are still there
            // for the later decoders. The source plane could not serve, as quantising loses
            // detail.
            alignas(16) uint8_t reference[128];
            for (const auto& decoder : kDecoders) {
                if (!decoder.available())
                    continue;
                // The reader is given the exact end of the stream, with no spare bytes behind it.
                BitStreamReader reader(expected.bytes.data(), expected.bytes.data() + expected.bytes.size());
                reader.skip(startBits);
                alignas(16) uint8_t decoded[128];
                ASSERT_TRUE(decoder.function(&reader, settings.pointer.get(), decoded)) << where(decoder.name, level, plane);
                // Both counts include the start bits. A decoder that stopped early or late would
                // misread the plane that follows in a real row.
                ASSERT_EQ(reader.bitsFromBase(), expected.bits) << where(decoder.name, level, plane);
                if (decoder.function == h261_decompress_16x8_block_C)
                    std::memcpy(reference, decoded, 128);
                ASSERT_EQ(0, std::memcmp(reference, decoded, 128)) << where(decoder.name, level, plane);
            }
        }
    }
}

}
