#pragma once

#include "InterlacedRowInfo.h"

#include <array>
#include <atomic>
#include <cstdint>

// Deals the block rows of one frame out to the workers one at a time, so a
// worker that finishes early takes on rows a slower one would have coded.
// Each row is still coded into the row buffer that owns it by number.
class RowDealer {
public:
    RowDealer(std::array<InterlacedRowInfo, 4>& owners, int32_t blockRows) : m_owners(owners), m_blockRows(blockRows) {}

    // The next row not yet dealt; false once all are.
    bool take(int32_t& blockRow)
    {
        blockRow = m_next.fetch_add(1, std::memory_order_relaxed);
        return blockRow < m_blockRows;
    }

    InterlacedRowInfo& ownerOf(int32_t blockRow) { return m_owners[size_t(blockRow) % m_owners.size()]; }

private:
    std::array<InterlacedRowInfo, 4>& m_owners;
    const int32_t m_blockRows;
    std::atomic<int32_t> m_next{0};
};
