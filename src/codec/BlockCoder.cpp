#include "BlockCoder.h"

#include "HuffmanCodec.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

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

// Quantised levels beyond a signed byte are held at its ends rather than
// wrapped, which would flip their sign.
int32_t levelByte(int32_t level)
{
    return std::clamp(level, -128, 127) & 0xFF;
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


// Bit p set for each non-zero AC level at scan position p; most are zero.
uint32_t acMask(const int16_t levels[16])
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels)), zero);
    const __m128i high = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + 8)), zero);
    return ~uint32_t(_mm_movemask_epi8(_mm_packs_epi16(low, high))) & 0xFFFE;
}

// A plane of one value always codes flat; screens are full of them, and
// knowing it up front spares their transform.
bool isUniform(const uint8_t* plane)
{
    const __m128i first = _mm_set1_epi8(char(plane[0]));
    __m128i differences = _mm_setzero_si128();
    for (int row = 0; row < 8; ++row)
        differences = _mm_or_si128(differences,
                                   _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(plane + 16 * row)), first));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(differences, _mm_setzero_si128())) == 0xFFFF;
}

template <QuantizeStripFunction QuantizeStrip>
void compressPlane(const uint8_t* plane, const QvxDCT4x4Settings* settings, BitStreamWriter* writer)
{
    if (isUniform(plane)) {
        writeFlatPlane(plane, writer);
        return;
    }
    const int64_t start = writer->bitsFromBase();
    const ACPairCodec& acCode = g_ACPair_intra[settings->quantLevel];
    const NumCoefsCodec& countCode = g_numCoefs_intra[settings->quantLevel];
    writer->write(0, 1);
    bool flat = true;
    int32_t previousDC = 0;
    for (int strip = 0; strip < 2; ++strip) {
        int16_t levels[4][16];
        QuantizeStrip(plane + 64 * strip, settings, levels);
        for (int s = 0; s < 4; ++s) {
            const int32_t dc = levels[s][0] & 0xFF;
            if (strip == 0 && s == 0) {
                writer->write(uint32_t(dc), 8);
            } else {
                const int32_t difference = (dc - previousDC) & 0xFF;
                flat = flat && difference == 0;
                writeSymbol(writer, g_deltaDCQ2, difference);
            }
            previousDC = dc;
            int32_t symbols[15];
            int count = 0, previous = 0;
            for (uint32_t nonZero = acMask(levels[s]); nonZero != 0; nonZero &= nonZero - 1) {
                const int p = __builtin_ctz(nonZero);
                symbols[count++] = levelByte(levels[s][p]) * 16 + (p - previous - 1);
                previous = p;
            }
            flat = flat && count == 0;
            writeSymbol(writer, countCode, count);
            for (int i = 0; i < count; ++i)
                writeSymbol(writer, acCode, symbols[i]);
        }
    }
    if (flat) {
        writer->rewind(start);
        writeFlatPlane(plane, writer);
    } else if (writer->bitsFromBase() - start >= kRawPlaneBits) {
        writer->rewind(start);
        writeRawPlane(plane, writer);
    }
}

template <InverseStripFunction InverseStrip>
bool decompressPlane(BitStreamReader* reader, const QvxDCT4x4Settings* settings, uint8_t* plane)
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
        InverseStrip(plane + 64 * strip, coefficients, settings);
    }
    return true;
}

}

void h261_compress_16x8_block_C(const uint8_t* plane, const QvxDCT4x4Settings* settings, BitStreamWriter* writer)
{
    compressPlane<quantizeStrip_C>(plane, settings, writer);
}

void h261_compress_16x8_block_SSE2(const uint8_t* plane, const QvxDCT4x4Settings* settings, BitStreamWriter* writer)
{
    compressPlane<quantizeStrip_SSE2>(plane, settings, writer);
}

// The SSSE3 processors take the SSE2 transform: it gives the same levels.
void h261_compress_16x8_block_SSSE3(const uint8_t* plane, const QvxDCT4x4Settings* settings, BitStreamWriter* writer)
{
    compressPlane<quantizeStrip_SSE2>(plane, settings, writer);
}

bool h261_decompress_16x8_block_C(BitStreamReader* reader, const QvxDCT4x4Settings* settings, uint8_t* plane)
{
    return decompressPlane<idct_4x_16s_8s_zig_C>(reader, settings, plane);
}

bool h261_decompress_16x8_block_SSE2(BitStreamReader* reader, const QvxDCT4x4Settings* settings, uint8_t* plane)
{
    return decompressPlane<idct_4x_16s_8s_zig_SSE2>(reader, settings, plane);
}

bool h261_decompress_16x8_block_SSSE3(BitStreamReader* reader, const QvxDCT4x4Settings* settings, uint8_t* plane)
{
    return decompressPlane<idct_4x_16s_8s_zig_SSE2>(reader, settings, plane);
}
