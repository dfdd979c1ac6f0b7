#pragma once

#include "BitStream.h"

// Writes fields for a BitStreamWriter with the bits gathered in a register
// and stored a whole word at a time, instead of a load and store per field.
// A small value: passed and returned by value, the compiler keeps it in
// registers. finish() hands the position back to the writer.
class BitPacker {
public:
    explicit BitPacker(const BitStreamWriter& writer) : m_base(writer.base) { rewind(writer.bitsFromBase()); }

    // n is 0..32 and value has no bits at or above n. Whether a word fills
    // up is data-dependent, so the word is stored every time and the
    // position advanced without a branch.
    void put(uint32_t value, uint32_t n)
    {
        m_pending |= uint64_t(value) << m_count;
        m_count += n;
        BitStreamWriter::storeWord(m_word, uint32_t(m_pending));
        const uint32_t filled = m_count / 32;
        m_word += filled;
        m_pending >>= 32 * filled;
        m_count %= 32;
    }

    int64_t bitsFromBase() const { return int64_t(m_word - m_base) * 32 + m_count; }

    // Back to an earlier position of this stream; the bits below it stay.
    void rewind(int64_t bits)
    {
        m_word = m_base + bits / 32;
        m_count = uint32_t(bits % 32);
        m_pending = BitStreamWriter::loadWord(m_word) & ((uint64_t(1) << m_count) - 1);
    }

    // Stores the partial word, zero above the stream's end, and moves the
    // writer after the fields put.
    void finish(BitStreamWriter& writer) const
    {
        BitStreamWriter::storeWord(m_word, uint32_t(m_pending));
        writer.current = m_word;
        writer.bitPosition = m_count;
    }

private:
    uint32_t* m_base;
    uint32_t* m_word = nullptr;
    uint64_t m_pending = 0;
    uint32_t m_count = 0;
};
