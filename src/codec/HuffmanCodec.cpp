/*
 * Turns the source lists into tables for both directions: code and length by symbol for the
 * encoder, symbol by peeked bits for the decoder. A global object fills the shared codecs during
 * start-up, for the coded levels only; the other array entries stay zeroed.
 */
#include "HuffmanCodec.h"

template <int N, int L>
void HuffmanCodec<N, L>::generateLookupTable(const HuffmanTriple* source)
{
    if (source[0].symbol == kEscape) {
        for (int32_t s = 0; s <= kEscape; ++s) {
            // The raw symbol sits above the escape code, as bits are read from the low end. With
            // escape 31 of 6 bits, symbol 92 becomes 31 + (92 << 6), 18 bits long.
            codes[s] = uint32_t(source[0].code) + (uint32_t(s) << source[0].length);
            lengths[s] = source[0].length + N;
        }
    } else {
        for (int32_t s = 0; s <= kEscape; ++s) {
            codes[s] = 0;
            lengths[s] = 0;
        }
    }
    codes[source[0].symbol] = uint32_t(source[0].code);
    lengths[source[0].symbol] = source[0].length;
    for (const HuffmanTriple* t = source + 1; t->length != 0; ++t) {
        codes[t->symbol] = uint32_t(t->code);
        lengths[t->symbol] = t->length;
    }
    for (int32_t s = 0; s <= kEscape; ++s)
        packedCodes[s] = codes[s] << 5 | uint32_t(lengths[s]);
    for (int32_t& entry : lookup)
        entry = -1;
    for (int32_t s = 0; s <= kEscape; ++s) {
        const int32_t length = lengths[s];
        // Symbols without a code, and those too long for one peek, get no entry; the latter are
        // found through the escape's entry.
        if (length < 1 || length > L)
            continue;
        // The bits above the code may be anything, so a 3-bit code in a 10-bit table fills 128
        // entries, 8 apart.
        for (uint32_t k = 0; k < (uint32_t(1) << (L - length)); ++k)
            lookup[codes[s] + (k << length)] = s;
    }
}

template struct HuffmanCodec<8, 10>;
template struct HuffmanCodec<12, 12>;
template struct HuffmanCodec<4, 9>;

DeltaDCCodec g_deltaDCQ2;
ACPairCodec g_ACPair_intra[16];
NumCoefsCodec g_numCoefs_intra[16];

namespace {

// Builds every code before any codec object exists; read-only afterwards.
struct HuffmanInitializer {
    HuffmanInitializer()
    {
        g_deltaDCQ2.generateLookupTable(deltaDCQ2TestVideos);
        for (int q = kLowestCodedLevel; q <= kHighestCodedLevel; ++q) {
            g_ACPair_intra[q].generateLookupTable(g_ACPair_Q[q]);
            g_numCoefs_intra[q].generateLookupTable(g_numCoefs_Q[q]);
        }
    }
};

}

// The source lists are constant-initialised, so they are ready whatever the
// order in which start-up runs.
[[maybe_unused]] HuffmanInitializer g_huffInitializer;
