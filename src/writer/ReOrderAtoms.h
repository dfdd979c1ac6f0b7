#pragma once

#include "QVXWriterExport.h"

#include <cstdint>
#include <span>
#include <string>

// Rewrites a finished movie with its movie header ('moov') at the front, so
// that a player can start before the whole file has arrived.
class QVXWRITER_EXPORT ReOrderAtoms {
public:
    // The movie header must be the file's last top-level atom. The output is
    // the movie header, with every chunk offset raised by its size, followed
    // by every byte that stood before it. True when the output was written
    // completely; a failure prints why and leaves any file at the output
    // path as it was.
    static bool MoveMOOVAtomToStartofFile(const std::string& input, const std::string& output);

private:
    struct Span {
        uint64_t offset = 0;
        uint64_t size = 0;
    };
    static bool findMovieHeader(class CFile& file, Span& movieHeader);
    static bool raiseChunkOffsets(std::span<uint8_t> atoms, uint64_t shift);
    static bool raiseTable(std::span<uint8_t> table, uint32_t type, uint64_t shift);
    static bool writeOutput(CFile& input, std::span<const uint8_t> movieHeader, uint64_t mediaBytes,
                            const std::string& output);
};
