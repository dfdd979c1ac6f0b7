/*
 * Run-length coding of bytes, plain and framed. A doubled byte tells the decoder that a count
 * follows, so single bytes cost nothing extra. The framed functions put the coded length in front
 * and return the size of the whole frame in both directions.
 */
#include "RLECompressor.h"

#include "ByteOrder.h"

#include <cstring>

int32_t RLECompressor::compress(const uint8_t* in, int32_t length, uint8_t* out, int32_t)
{
    int32_t written = 0;
    for (int32_t i = 0; i < length;) {
        const uint8_t value = in[i];
        int32_t run = 1;
        // 257 is the longest run whose count, 255, fits a byte; 300 equal bytes become v, v, 255,
        // v, v, 41.
        while (run < 257 && i + run < length && in[i + run] == value)
            ++run;
        out[written++] = value;
        if (run > 1) {
            out[written++] = value;
            out[written++] = uint8_t(run - 2);
        }
        i += run;
    }
    return written;
}

int32_t RLECompressor::decompress(const uint8_t* in, int32_t codedLength, uint8_t* out, int32_t)
{
    int32_t read = 0, written = 0;
    while (read < codedLength) {
        const uint8_t value = in[read++];
        out[written++] = value;
        if (read >= codedLength)
            break;
        if (in[read] == value && read + 1 < codedLength) {
            // One copy is already out, so the count is raised by one and not two: 5, 5, 3 gives 1
            // + 4 = 5 bytes.
            const int32_t more = in[read + 1] + 1;
            std::memset(out + written, value, size_t(more));
            written += more;
            read += 2;
        }
    }
    return written;
}

int32_t rleCompressBuffer(uint8_t* out, const uint8_t* in, int32_t length)
{
    const int32_t coded = RLECompressor().compress(in, length, out + 4, 0);
    writeLE32(out, uint32_t(coded));
    return 4 + coded;
}

int32_t rleDecompressBuffer(const uint8_t* in, uint8_t* out, int32_t outCapacity)
{
    const auto coded = int32_t(readLE32(in));
    RLECompressor().decompress(in + 4, coded, out, outCapacity);
    // Bytes consumed from in, not bytes written to out.
    return 4 + coded;
}

int32_t rleCompressBlockDataHeader(uint8_t* out, const BlockDataHeader& header)
{
    return rleCompressBuffer(out, header.data, header.width * header.height);
}

int32_t rleDecompressBlockDataHeader(const uint8_t* in, const BlockDataHeader& header)
{
    return rleDecompressBuffer(in, header.data, header.width * header.height);
}
