// The vector block coders and all block decoders. The vector coders share
// one body and differ in their transform; the plain coder is apart.
#include "BlockCoder.h"

#include "BitPacker.h"
#include "HuffmanCodec.h"

#include <cstring>
#include <utility>
#include <emmintrin.h>

namespace {

// Symbols without a code have length 0 and code 0, so they put nothing.
template <int N, int L>
std::pair<uint32_t, uint32_t> codeOf(const HuffmanCodec<N, L>& codec, uint32_t symbol)
{
    const uint32_t packed = codec.packedCodes[symbol];
    return {packed >> 5, packed & 31};
}

template <int N, int L>
void putSymbol(BitPacker& packer, const HuffmanCodec<N, L>& codec, uint32_t symbol)
{
    const auto [code, length] = codeOf(codec, symbol);
    packer.put(code, length);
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

// Mode bits 1 and 1, then the value.
void putFlatPlane(uint32_t value, BitPacker& packer)
{
    packer.put(0x3 | value << 2, 10);
}

// The rounded mean of the 128 samples.
uint32_t planeAverage(const uint8_t* plane)
{
    __m128i sums = _mm_setzero_si128();
    for (int row = 0; row < 8; ++row)
        sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_load_si128(reinterpret_cast<const __m128i*>(plane + 16 * row)),
                                                _mm_setzero_si128()));
    const uint32_t sum = uint32_t(_mm_cvtsi128_si32(sums)) + uint32_t(_mm_extract_epi16(sums, 4));
    return (sum + 64) / 128;
}

// Mode bits 1 and 0, then the samples as little-endian words.
void putRawPlane(const uint8_t* plane, BitPacker& packer)
{
    packer.put(0x1, 2);
    for (int i = 0; i < 32; ++i) {
        uint32_t word;
        std::memcpy(&word, plane + 4 * i, 4);
        packer.put(word, 32);
    }
}

// Where each scan position's level sits among the levels by frequency.
struct ScanOrderTables {
    uint8_t frequencyAt[16];
    // Scan-order bits of the frequency-order bits of one byte.
    uint16_t scanBitsOfLowByte[256], scanBitsOfHighByte[256];
    // Set bits of a byte; the processors the codec targets lack a count instruction.
    uint8_t bitCount[256];
};

ScanOrderTables makeScanOrderTables()
{
    ScanOrderTables tables{};
    uint16_t scanBitOf[16];
    for (int p = 0; p < 16; ++p) {
        tables.frequencyAt[p] = uint8_t(4 * kScanOrder[p].h + kScanOrder[p].v);
        scanBitOf[tables.frequencyAt[p]] = uint16_t(1 << p);
    }
    for (int byte = 0; byte < 256; ++byte)
        for (int bit = 0; bit < 8; ++bit)
            if (byte >> bit & 1) {
                tables.scanBitsOfLowByte[byte] |= scanBitOf[bit];
                tables.scanBitsOfHighByte[byte] |= scanBitOf[8 + bit];
                ++tables.bitCount[byte];
            }
    return tables;
}

const ScanOrderTables kScanOrderTables = makeScanOrderTables();

// Level bytes of a sub-block by frequency. Quantised levels beyond a signed
// byte are held at its ends rather than wrapped, which would flip their
// sign; the saturation keeps every non-zero level non-zero.
__m128i levelBytes(const int16_t levels[16])
{
    return _mm_packs_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + 8)));
}

// Bit p set for each non-zero AC level at scan position p; most are zero.
uint32_t acMask(__m128i levelBytes)
{
    const uint32_t byFrequency = ~uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(levelBytes, _mm_setzero_si128()))) & 0xFFFF;
    const uint32_t byScan = uint32_t(kScanOrderTables.scanBitsOfLowByte[byFrequency & 0xFF])
        | kScanOrderTables.scanBitsOfHighByte[byFrequency >> 8];
    return byScan & 0xFFFE;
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

int32_t dcByte(const int16_t levels[16])
{
    return levels[0] & 0xFF;
}

// The eight sub-blocks of a plane, quantised, with their level bytes and
// AC masks.
struct QuantisedPlane {
    alignas(16) int16_t levels[8][16];
    alignas(16) uint8_t levelBytes[8][16];
    uint32_t acMasks[8];

    // No AC level anywhere and one DC: the plane codes flat.
    bool isFlat() const
    {
        uint32_t anyAC = 0;
        bool oneDC = true;
        for (int s = 0; s < 8; ++s) {
            anyAC |= acMasks[s];
            oneDC = oneDC && dcByte(levels[s]) == dcByte(levels[0]);
        }
        return anyAC == 0 && oneDC;
    }
};

template <QuantizeStripFunction QuantizeStrip>
void quantisePlane(const uint8_t* plane, const QvxDCT4x4Settings* settings, QuantisedPlane& quantised)
{
    QuantizeStrip(plane, settings, quantised.levels);
    QuantizeStrip(plane + 64, settings, quantised.levels + 4);
    for (int s = 0; s < 8; ++s) {
        const __m128i bytes = levelBytes(quantised.levels[s]);
        _mm_store_si128(reinterpret_cast<__m128i*>(quantised.levelBytes[s]), bytes);
        quantised.acMasks[s] = acMask(bytes);
    }
}

// The DC field of sub-block s: the DC itself in 8 bits for the first, the
// code of its difference to the one before for the others.
std::pair<uint32_t, uint32_t> dcField(const QuantisedPlane& quantised, int s)
{
    const uint32_t dc = uint32_t(dcByte(quantised.levels[s]));
    if (s == 0)
        return {dc, 8};
    return codeOf(g_deltaDCQ2, (dc - uint32_t(dcByte(quantised.levels[s - 1]))) & 0xFF);
}

// Mode bit 0 and the eight sub-block records.
BitPacker putTransformCoded(const QuantisedPlane& quantised, const QvxDCT4x4Settings* settings, BitPacker packer)
{
    const ACPairCodec& acCode = g_ACPair_intra[settings->quantLevel];
    const NumCoefsCodec& countCode = g_numCoefs_intra[settings->quantLevel];
    packer.put(0, 1);
    for (int s = 0; s < 8; ++s) {
        const uint32_t nonZero = quantised.acMasks[s];
        const int32_t count = kScanOrderTables.bitCount[nonZero & 0xFF] + kScanOrderTables.bitCount[nonZero >> 8];
        // The DC field and the count code in one put: at most 13 + 9 bits.
        const auto [dcCode, dcLength] = dcField(quantised, s);
        const auto [countBits, countLength] = codeOf(countCode, count);
        packer.put(dcCode | countBits << dcLength, dcLength + countLength);
        const uint8_t* bytes = quantised.levelBytes[s];
        int previous = 0;
        for (uint32_t left = nonZero; left != 0; left &= left - 1) {
            const int p = __builtin_ctz(left);
            putSymbol(packer, acCode, bytes[kScanOrderTables.frequencyAt[p]] * 16 + (p - previous - 1));
            previous = p;
        }
    }
    return packer;
}

template <QuantizeStripFunction QuantizeStrip>
void compressPlane(const uint8_t* plane, const QvxDCT4x4Settings* settings, BitStreamWriter* writer)
{
    BitPacker packer(*writer);
    if (isUniform(plane)) {
        putFlatPlane(plane[0], packer);
    } else {
        QuantisedPlane quantised;
        quantisePlane<QuantizeStrip>(plane, settings, quantised);
        if (quantised.isFlat()) {
            putFlatPlane(planeAverage(plane), packer);
        } else {
            const int64_t start = packer.bitsFromBase();
            packer = putTransformCoded(quantised, settings, packer);
            if (packer.bitsFromBase() - start >= kRawPlaneBits) {
                packer.rewind(start);
                putRawPlane(plane, packer);
            }
        }
    }
    packer.finish(*writer);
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

void h261_compress_16x8_block_SSE2(const uint8_t* plane, const QvxDCT4x4Settings* settings, BitStreamWriter* writer)
{
    compressPlane<quantizeStrip_SSE2>(plane, settings, writer);
}

void h261_compress_16x8_block_SSSE3(const uint8_t* plane, const QvxDCT4x4Settings* settings, BitStreamWriter* writer)
{
    compressPlane<quantizeStrip_SSSE3>(plane, settings, writer);
}

void h261_compress_16x8_block_AVX2(const uint8_t* plane, const QvxDCT4x4Settings* settings, BitStreamWriter* writer)
{
    compressPlane<quantizeStrip_AVX2>(plane, settings, writer);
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
    return decompressPlane<idct_4x_16s_8s_zig_SSSE3>(reader, settings, plane);
}
