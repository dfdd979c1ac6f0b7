#pragma once

#include "HuffmanCodec.h"
#include "SymbolStatistics.h"

#include <vector>

// What the format fixes of one level's AC-pair code; the rest follows from
// the symbol statistics.
struct ACCodeConstraints {
    int level;
    int symbolCount;  // coded symbols besides the escape
    HuffmanTriple escape;
    int lowestLevel, highestLevel;
    int longestRun;
    int shortestLength;
    std::vector<HuffmanTriple> pinned;  // codes fixed by the format
    std::vector<int> excluded;          // symbols that must stay uncoded
};

const std::vector<ACCodeConstraints>& acCodeConstraints();

// A complete least-significant-bit-first prefix code of at most 12 bits that
// meets the constraints, with lengths close to optimal for the histogram.
// Returns the triples in source-list order: escape, then descending symbols.
std::vector<HuffmanTriple> buildACCode(const ACCodeConstraints& constraints,
                                       const SymbolStatistics::Histogram& histogram);
