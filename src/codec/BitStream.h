#pragma once

#include <cstdint>
#include <cstring>

// Bit cursors over little-endian 32-bit words; fields are stored least
// significant bit first.
struct BitStreamWriter {
    uint32_t* base;
    int32_t startBits = 0;
    uint32_t* current;
    uint32_t bitPosition = 0;

    explicit BitStreamWriter(uint8_t* start)
        : base(reinterpret_cast<uint32_t*>(start)), current(base)
    {
        storeWord(current, 0);
    }

    // n is 1..32.
    void write(uint32_t value, uint32_t n)
    {
        if (n < 32)
            value &= (uint32_t(1) << n) - 1;
        if (bitPosition == 0)
            storeWord(current, 0);
        storeWord(current, loadWord(current) | value << bitPosition);
        const uint32_t end = bitPosition + n;
        if (end >= 32) {
            ++current;
            // Plain assignment: stale bytes after the stream are overwritten.
            storeWord(current, bitPosition == 0 ? 0 : value >> (32 - bitPosition));
            bitPosition = end - 32;
        } else {
            bitPosition = end;
        }
    }

    int64_t bitsFromBase() const { return int64_t(current - base) * 32 + bitPosition; }

    int32_t lengthInBytes() const { return int32_t((bitsFromBase() - startBits + 7) / 8); }

    // Words may sit at any byte offset of a row buffer.
    static uint32_t loadWord(const uint32_t* at)
    {
        uint32_t word;
        std::memcpy(&word, at, 4);
        return word;
    }
    static void storeWord(uint32_t* at, uint32_t word) { std::memcpy(at, &word, 4); }
};

// Reads within [base, limit): bits beyond the limit read as zero, so damaged
// data can never make it read past its buffer.
struct BitStreamReader {
    const uint8_t* base;
    int32_t startBits = 0;
    const uint8_t* current;
    uint32_t bitPosition = 0;
    const uint8_t* limit;

    BitStreamReader(const uint8_t* start, const uint8_t* end) : base(start), current(start), limit(end) {}

    uint32_t peek(uint32_t n) const
    {
        uint64_t bits;
        if (current + 8 <= limit)
            std::memcpy(&bits, current, 8);  // little-endian hosts, as the codec's kernels
        else
            bits = uint64_t(word(current)) | uint64_t(word(current + 4)) << 32;
        bits >>= bitPosition;
        return n >= 32 ? uint32_t(bits) : uint32_t(bits) & ((uint32_t(1) << n) - 1);
    }

    void skip(uint32_t n)
    {
        const uint32_t end = bitPosition + n;
        current += 4 * (end / 32);
        bitPosition = end % 32;
    }

    uint32_t read(uint32_t n)
    {
        const uint32_t value = peek(n);
        skip(n);
        return value;
    }

    int64_t bitsFromBase() const { return int64_t(current - base) * 8 + bitPosition; }
    int32_t lengthInBytes() const { return int32_t((bitsFromBase() - startBits + 7) / 8); }

private:
    uint32_t word(const uint8_t* at) const
    {
        if (at >= base && at + 4 <= limit) {
            uint32_t value;
            std::memcpy(&value, at, 4);
            return value;  // little-endian hosts only, as the codec's kernels are
        }
        uint8_t bytes[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i)
            if (at + i >= base && at + i < limit)
                bytes[i] = at[i];
        return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    }
};
