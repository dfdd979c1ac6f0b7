#pragma once

#include <cstdint>

// One entry of a code's source list: (symbol, code, length).
struct HuffmanTriple {
    int32_t symbol, code, length;
};

// A prefix code over N-bit symbols, read least significant bit first, decoded
// with one L-bit peek. Symbol 2^N is the escape: after its code the stream
// carries the symbol as a plain N-bit field.
template <int N, int L>
struct HuffmanCodec {
    static constexpr int32_t kEscape = 1 << N;
    static constexpr int kSymbolBits = N;
    static constexpr int kLookupBits = L;

    uint32_t codes[(1 << N) + 1];
    int32_t lengths[(1 << N) + 1];
    int32_t lookup[1 << L];
    // Code and length of each symbol in one word, code << 5 | length, so
    // that the encoder touches one table instead of two.
    uint32_t packedCodes[(1 << N) + 1];

    void generateLookupTable(const HuffmanTriple* source);
};

using DeltaDCCodec = HuffmanCodec<8, 10>;
using ACPairCodec = HuffmanCodec<12, 12>;
using NumCoefsCodec = HuffmanCodec<4, 9>;

extern DeltaDCCodec g_deltaDCQ2;
extern ACPairCodec g_ACPair_intra[16];
extern NumCoefsCodec g_numCoefs_intra[16];

// Source lists, each ending with (0, 0, 0). The AC-pair lists are generated
// from screen content by tools/qvx2-code-tables.
extern const HuffmanTriple deltaDCQ2TestVideos[];
extern const HuffmanTriple* const g_numCoefs_Q[16];
extern const HuffmanTriple* const g_ACPair_Q[16];

constexpr int kLowestCodedLevel = 2, kHighestCodedLevel = 14;
