/*
 * Runs planes through the plain coder and decoder and checks the form chosen (flat, raw or
 * transform-coded), its length in bits and the samples that come back. The level and start bit
 * given to code() must be given to decode() again. The last test writes a malformed stream by hand
 * instead.
 */
#include "BlockCoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using Settings = SettingsPointer;

struct Coded {
    std::vector<uint8_t> bytes;
    int64_t bits;
};

Coded code(const uint8_t* plane, int level, uint32_t startBits = 0)
{
    Settings settings(createQvxDCT4x4Settings(level));
    // Non-zero filling, so that a coder relying on a cleared buffer would show up.
    std::vector<uint8_t> buffer(2048, 0xEE);
    BitStreamWriter writer(buffer.data());
    for (uint32_t i = 0; i < startBits; ++i)
        writer.write(1, 1);
    h261_compress_16x8_block_C(plane, settings.get(), &writer);
    return {buffer, writer.bitsFromBase() - startBits};
}

std::vector<uint8_t> decode(const Coded& coded, int level, bool* ok, uint32_t startBits = 0)
{
    Settings settings(createQvxDCT4x4Settings(level));
    BitStreamReader reader(coded.bytes.data(), coded.bytes.data() + coded.bytes.size());
    reader.skip(startBits);
    alignas(16) uint8_t plane[128];
    *ok = h261_decompress_16x8_block_C(&reader, settings.get(), plane);
    // The decoder must stop exactly where the coder did, as a plane carries no length.
    EXPECT_EQ(reader.bitsFromBase() - startBits, coded.bits);
    return {plane, plane + 128};
}

TEST(BlockCoder, FlatPlaneIsTenBits)
{
    alignas(16) uint8_t plane[128];
    std::fill(std::begin(plane), std::end(plane), 77);
    const Coded coded = code(plane, 2);
    EXPECT_EQ(coded.bits, 10);
    EXPECT_EQ(coded.bytes[0] & 0x3, 0x3);
    // The value starts at bit 2: 77 gives bytes 0x37 and 0x01, and 13 + 64 is 77 again.
    EXPECT_EQ((coded.bytes[0] >> 2 | coded.bytes[1] << 6) & 0xFF, 77);
}

TEST(BlockCoder, NoisyPlaneIsRawAndExact)
{
    std::mt19937 random(11);
    alignas(16) uint8_t plane[128];
    for (uint8_t& sample : plane)
        sample = random() & 1 ? uint8_t(random() % 8) : uint8_t(248 + random() % 8);  // not clamped when raw
    // From bit 31 the second mode bit already falls into the next word, so each 32-bit group of
    // samples straddles two words.
    for (uint32_t start : {0u, 31u}) {
        const Coded coded = code(plane, 2, start);
        // Two mode bits and 128 samples of 8 bits make 1026.
        EXPECT_EQ(coded.bits, kRawPlaneBits);
        bool ok = false;
        EXPECT_EQ(decode(coded, 2, &ok, start), std::vector<uint8_t>(plane, plane + 128));
        EXPECT_TRUE(ok);
    }
}

TEST(BlockCoder, SmoothPlaneRoundTripsWithinQuantisation)
{
    alignas(16) uint8_t plane[128];
    for (int i = 0; i < 128; ++i)
        plane[i] = uint8_t(40 + (i % 16) * 9 + (i / 16) * 3);
    for (int level : {2, 8}) {
        for (uint32_t start : {0u, 31u}) {
            const Coded coded = code(plane, level, start);
            EXPECT_LT(coded.bits, kRawPlaneBits);
            bool ok = false;
            const std::vector<uint8_t> decoded = decode(coded, level, &ok, start);
            ASSERT_TRUE(ok);
            for (int i = 0; i < 128; ++i)
                EXPECT_NEAR(decoded[size_t(i)], plane[i], level * 2) << "level " << level << " sample " << i;
        }
    }
}

TEST(BlockCoder, PositionsPastTheSubBlockAreRejected)
{
    // Mode 0, DC 0, count 3 at level 2 (code 11 in 4 bits), then runs 14, 0, 0:
    // level +1 run 14 escapes (31 in 6 bits, symbol in 12), then +1 run 0 twice.
    std::vector<uint8_t> buffer(64, 0);
    BitStreamWriter writer(buffer.data());
    writer.write(0, 1);
    writer.write(0, 8);
    writer.write(11, 4);
    // Symbol 30 is level 1 with run 14 and lands on position 15, the last one allowed; the next
    // run of 0 makes 16, where the decoder gives up.
    writer.write(31 + ((16 + 14) << 6), 18);
    writer.write(3, 3);
    writer.write(3, 3);
    Settings settings(createQvxDCT4x4Settings(2));
    BitStreamReader reader(buffer.data(), buffer.data() + buffer.size());
    alignas(16) uint8_t plane[128];
    EXPECT_FALSE(h261_decompress_16x8_block_C(&reader, settings.get(), plane));
}

}
