#pragma once

#include "BitStream.h"

// Writes fields for a BitStreamWriter with the bits gathered in a register
// and stored a whole word at a time, instead of a load and store per field.
// The stream bits are the writer's; finish() hands the position back.
class BitPacker {
public:
    explicit BitPacker(BitStreamWriter& writer) : m_writer(writer) { rewind(writer.bitsFromBase()); }

    // n is 0..32 and value has no bits at or above n.
    void put(uint32_t value, uint32_t n)
    {
        m_pending |= uint64_t(value) << m_count;
        m_count += n;
        if (m_count >= 32) {
            BitStreamWriter::storeWord(m_word++, uint32_t(m_pending));
            m_pending >>= 32;
            m_count -= 32;
        }
    }

    int64_t bitsFromBase() const { return int64_t(m_word - m_writer.base) * 32 + m_count; }

    // Back to an earlier position of this stream; the bits below it stay.
    void rewind(int64_t bits)
    {
        m_word = m_writer.base + bits / 32;
        m_count = uint32_t(bits % 32);
        m_pending = BitStreamWriter::loadWord(m_word) & ((uint64_t(1) << m_count) - 1);
    }

    // Stores the partial word, zero above the stream's end, and moves the
    // writer after the fields put.
    void finish()
    {
        BitStreamWriter::storeWord(m_word, uint32_t(m_pending));
        m_writer.current = m_word;
        m_writer.bitPosition = m_count;
    }

private:
    BitStreamWriter& m_writer;
    uint32_t* m_word = nullptr;
    uint64_t m_pending = 0;
    uint32_t m_count = 0;
};
