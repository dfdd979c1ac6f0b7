// The plain block coder: the format's steps one by one, without vector
// instructions and without the vector coders' shortcuts, so that it can
// serve as the reference every other coder is checked against.
#include "BlockCoder.h"

#include "HuffmanCodec.h"

#include <algorithm>
#include <cstring>

namespace {

// The non-zero AC levels of one sub-block in scan order, with their runs.
struct SubBlock {
    uint32_t dc = 0;
    int32_t count = 0;
    uint8_t levelBytes[15];
    uint8_t runs[15];
};

// A quantised level beyond a signed byte is held at its end, never wrapped:
// wrapping would flip its sign.
uint8_t levelByte(int32_t level)
{
    return uint8_t(int8_t(std::clamp(level, -128, 127)));
}

SubBlock quantiseSubBlock(const uint8_t* samples, const QvxDCT4x4Settings* settings)
{
    int32_t transformed[16];
    dct_8s_32s_C(samples, transformed);
    SubBlock sub;
    const auto levelAt = [&](int p) {
        const ScanPosition at = kScanOrder[p];
        return quantizeCoefficient(transformed[4 * at.h + at.v], at.v, at.h, settings);
    };
    sub.dc = uint32_t(levelAt(0)) & 0xFF;
    int previous = 0;
    for (int p = 1; p < 16; ++p) {
        const int32_t level = levelAt(p);
        if (level == 0)
            continue;
        sub.levelBytes[sub.count] = levelByte(level);
        sub.runs[sub.count] = uint8_t(p - previous - 1);
        ++sub.count;
        previous = p;
    }
    return sub;
}

template <int N, int L>
void putSymbol(BitStreamWriter* writer, const HuffmanCodec<N, L>& codec, uint32_t symbol)
{
    if (codec.lengths[symbol] > 0)
        writer->write(codec.codes[symbol], uint32_t(codec.lengths[symbol]));
}

struct Position {
    uint32_t* word;
    uint32_t bit;
};

// Back to an earlier position: the word holding it keeps only the bits below.
void rewind(BitStreamWriter* writer, Position to)
{
    writer->current = to.word;
    writer->bitPosition = to.bit;
    const uint32_t kept = to.bit == 0 ? 0 : BitStreamWriter::loadWord(to.word) & ((uint32_t(1) << to.bit) - 1);
    BitStreamWriter::storeWord(to.word, kept);
}

void putFlat(const uint8_t* plane, BitStreamWriter* writer)
{
    uint32_t sum = 0;
    for (int i = 0; i < 128; ++i)
        sum += plane[i];
    writer->write(1, 1);
    writer->write(1, 1);
    writer->write((sum + 64) / 128, 8);
}

void putRaw(const uint8_t* plane, BitStreamWriter* writer)
{
    writer->write(1, 1);
    writer->write(0, 1);
    for (int i = 0; i < 32; ++i) {
        const uint32_t word =
            uint32_t(plane[4 * i]) | uint32_t(plane[4 * i + 1]) << 8 | uint32_t(plane[4 * i + 2]) << 16
            | uint32_t(plane[4 * i + 3]) << 24;
        writer->write(word, 32);
    }
}

// The sub-block records; true when the plane needs nothing but its DC
// (no AC level, every DC difference 0).
bool putSubBlocks(const uint8_t* plane, const QvxDCT4x4Settings* settings, BitStreamWriter* writer)
{
    const ACPairCodec& acCode = g_ACPair_intra[settings->quantLevel];
    const NumCoefsCodec& countCode = g_numCoefs_intra[settings->quantLevel];
    bool onlyDC = true;
    uint32_t previousDC = 0;
    for (int s = 0; s < 8; ++s) {
        const SubBlock sub = quantiseSubBlock(plane + 64 * (s / 4) + 4 * (s % 4), settings);
        if (s == 0) {
            writer->write(sub.dc, 8);
        } else {
            const uint32_t difference = (sub.dc - previousDC) & 0xFF;
            putSymbol(writer, g_deltaDCQ2, difference);
            onlyDC = onlyDC && difference == 0;
        }
        previousDC = sub.dc;
        putSymbol(writer, countCode, uint32_t(sub.count));
        for (int i = 0; i < sub.count; ++i)
            putSymbol(writer, acCode, uint32_t(sub.levelBytes[i]) * 16 + sub.runs[i]);
        onlyDC = onlyDC && sub.count == 0;
    }
    return onlyDC;
}

}

void h261_compress_16x8_block_C(const uint8_t* plane, const QvxDCT4x4Settings* settings, BitStreamWriter* writer)
{
    const Position start{writer->current, writer->bitPosition};
    const int64_t startBits = writer->bitsFromBase();
    writer->write(0, 1);
    const bool onlyDC = putSubBlocks(plane, settings, writer);
    if (onlyDC) {
        rewind(writer, start);
        putFlat(plane, writer);
    } else if (writer->bitsFromBase() - startBits >= kRawPlaneBits) {
        rewind(writer, start);
        putRaw(plane, writer);
    }
}
