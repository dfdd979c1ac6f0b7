/*
 * Collects bytes until they fill whole blocks. filter() joins the bytes held back earlier with the
 * front of the new ones in m_output, and keep() stores the rest for the next call. Between calls
 * fewer than m_desiredSize bytes are held.
 */
#include "DataDivider.h"

#include <cassert>
#include <cstdio>
#include <cstring>

DataDivider::DataDivider(uint32_t desiredSize, SizeReport report)
    : m_report(report)
{
    allocate(desiredSize);
}

void DataDivider::setDesiredSize(uint32_t desiredSize)
{
    if (m_report == SizeReport::Printed)
        std::printf("-----DataDivider::malloc:%u\n", desiredSize);
    allocate(desiredSize);
}

void DataDivider::allocate(uint32_t desiredSize)
{
    assert(desiredSize > 0);
    m_desiredSize = desiredSize;
    // Anything still held back is dropped here.
    m_kept.assign(desiredSize, 0);
    m_keptSize = 0;
}

bool DataDivider::filter(const void* data, uint32_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint64_t total = uint64_t { m_keptSize } + length;
    // Also true for a length of 0. The output fields keep their old values, so they must not be
    // used after false.
    if (m_keptSize == 0 && length % m_desiredSize == 0)
        return false;
    if (total < m_desiredSize) {
        keep(bytes, length);
        m_outputSize = 0;
        return true;
    }
    const auto remainder = static_cast<uint32_t>(total % m_desiredSize);
    // With 952 bytes held and 5000 new, the total 5952 leaves 1856 over; 3144 new bytes go out,
    // 4096 in all.
    const uint32_t newBytesOut = length - remainder;
    m_outputSize = m_keptSize + newBytesOut;
    // The buffer only grows, so m_outputSize and not the vector's size tells how much is valid.
    if (m_output.size() < m_outputSize)
        m_output.resize(m_outputSize);
    std::memcpy(m_output.data(), m_kept.data(), m_keptSize);
    if (newBytesOut > 0)
        std::memcpy(m_output.data() + m_keptSize, bytes, newBytesOut);
    m_keptSize = 0;
    keep(bytes + newBytesOut, remainder);
    return true;
}

void DataDivider::keep(const uint8_t* bytes, uint32_t length)
{
    assert(m_keptSize + length < m_desiredSize);
    if (length == 0)
        return;
    std::memcpy(m_kept.data() + m_keptSize, bytes, length);
    m_keptSize += length;
}
