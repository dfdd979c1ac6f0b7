#include "BlockCoder.h"

#include "HuffmanCodec.h"

#include <algorithm>
#include <cstring>

namespace {

template <int N, int L>
void writeSymbol(BitStreamWriter* writer, const HuffmanCodec<N, L>& codec, int32_t symbol)
{
    if (codec.lengths[symbol] > 0)
        writer->write(codec.codes[symbol], uint32_t(codec.lengths[symbol]));
}

// -1 when the peeked bits match no code, which complete codes never allow.
template <int N, int L>
int32_t readSymbol(BitStreamReader* reader, const HuffmanCodec<N, L>& codec)
{
    const int32_t symbol = codec.lookup[reader->peek(L)];
    if (symbol < 0)
        return -1;
    reader->skip(uint32_t(codec.lengths[symbol]));
    return symbol == codec.kEscape ? int32_t(reader->read(N)) : symbol;
}

struct SubBlockCode {
    int32_t dc;
    int count;
    int32_t symbols[15];
};

// Quantised levels beyond a signed byte are held at its ends rather than
// wrapped, which would flip their sign.
int32_t levelByte(int32_t level)
{
    return std::clamp(level, -128, 127) & 0xFF;
}

SubBlockCode codeSubBlock(const uint8_t* subBlock, const QvxDCT4x4Settings* settings)
{
    int32_t transformed[16];
    dct_8s_32s_C(subBlock, transformed);
    SubBlockCode code{};
    code.dc = quantizeCoefficient(transformed[0], 0, 0, settings) & 0xFF;
    int run = 0;
    for (int p = 1; p < 16; ++p) {
        const auto [v, h] = kScanOrder[p];
        const int32_t level = quantizeCoefficient(transformed[4 * h + v], v, h, settings);
        if (level == 0) {
            ++run;
            continue;
        }
        code.symbols[code.count++] = levelByte(level) * 16 + run;
        run = 0;
    }
    return code;
}

void writeFlatPlane(const uint8_t* plane, BitStreamWriter* writer)
{
    uint32_t sum = 0;
    for (int i = 0; i < 128; ++i)
        sum += plane[i];
    writer->write(1, 1);
    writer->write(1, 1);
    writer->write((sum + 64) / 128, 8);
}

void writeRawPlane(const uint8_t* plane, BitStreamWriter* writer)
{
    writer->write(1, 1);
    writer->write(0, 1);
    for (int i = 0; i < 32; ++i) {
        uint32_t word;
        std::memcpy(&word, plane + 4 * i, 4);
        writer->write(word, 32);
    }
}

}

void h261_compress_16x8_block_C(const uint8_t* plane, const QvxDCT4x4Settings* settings, BitStreamWriter* writer)
{
    const int64_t start = writer->bitsFromBase();
    const ACPairCodec& acCode = g_ACPair_intra[settings->quantLevel];
    const NumCoefsCodec& countCode = g_numCoefs_intra[settings->quantLevel];
    writer->write(0, 1);
    bool flat = true;
    int32_t previousDC = 0;
    for (int s = 0; s < 8; ++s) {
        const SubBlockCode code = codeSubBlock(plane + (s / 4) * 64 + (s % 4) * 4, settings);
        if (s == 0) {
            writer->write(uint32_t(code.dc), 8);
        } else {
            const int32_t difference = (code.dc - previousDC) & 0xFF;
            flat = flat && difference == 0;
            writeSymbol(writer, g_deltaDCQ2, difference);
        }
        previousDC = code.dc;
        flat = flat && code.count == 0;
        writeSymbol(writer, countCode, code.count);
        for (int i = 0; i < code.count; ++i)
            writeSymbol(writer, acCode, code.symbols[i]);
    }
    if (flat) {
        writer->rewind(start);
        writeFlatPlane(plane, writer);
    } else if (writer->bitsFromBase() - start >= kRawPlaneBits) {
        writer->rewind(start);
        writeRawPlane(plane, writer);
    }
}

bool h261_decompress_16x8_block_C(BitStreamReader* reader, const QvxDCT4x4Settings* settings, uint8_t* plane)
{
    if (reader->read(1)) {
        if (reader->read(1)) {
            std::memset(plane, int(reader->read(8)), 128);
        } else {
            for (int i = 0; i < 32; ++i) {
                const uint32_t word = reader->read(32);
                std::memcpy(plane + 4 * i, &word, 4);
            }
        }
        return true;
    }
    const ACPairCodec& acCode = g_ACPair_intra[settings->quantLevel];
    const NumCoefsCodec& countCode = g_numCoefs_intra[settings->quantLevel];
    int32_t dc = 0;
    for (int strip = 0; strip < 2; ++strip) {
        int8_t coefficients[64] = {};
        for (int s = 0; s < 4; ++s) {
            if (strip == 0 && s == 0) {
                dc = int32_t(reader->read(8));
            } else {
                const int32_t difference = readSymbol(reader, g_deltaDCQ2);
                if (difference < 0)
                    return false;
                dc = (dc + difference) & 0xFF;
            }
            coefficients[16 * s] = int8_t(dc - 128);
            const int32_t count = readSymbol(reader, countCode);
            if (count < 0)
                return false;
            int position = 0;
            for (int i = 0; i < count; ++i) {
                const int32_t symbol = readSymbol(reader, acCode);
                if (symbol < 0)
                    return false;
                position += (symbol & 15) + 1;
                if (position > 15)
                    return false;
                coefficients[16 * s + position] = int8_t(uint8_t(symbol >> 4));
            }
        }
        idct_4x_16s_8s_zig_C(plane + 64 * strip, coefficients, settings);
    }
    return true;
}
