/*
 * Joins kept bytes with new input and gives out the largest whole multiple of the chunk size,
 * holding back a remainder shorter than one chunk. Input that is already whole, with nothing kept,
 * is left uncopied. The output buffer is reused, so its bytes last only until the next filter
 * call.
 */
#include "DataDivider.h"

#include <cassert>
#include <cstring>

namespace PLOX {

DataDivider::DataDivider(std::uint32_t desiredSize)
{
    setDesiredSize(desiredSize);
}

void DataDivider::setDesiredSize(std::uint32_t desiredSize)
{
    assert(desiredSize > 0);
    m_desiredSize = desiredSize;
    m_kept.assign(desiredSize, 0);
    m_keptSize = 0;
}

bool DataDivider::filter(const std::uint8_t* bytes, std::uint32_t length)
{
    const std::uint64_t total = std::uint64_t{m_keptSize} + length;
    if (m_keptSize == 0 && length % m_desiredSize == 0)
        return false;
    if (total < m_desiredSize) {
        keep(bytes, length);
        m_outputSize = 0;
        return true;
    }
    // With 952 kept and 5000 new, the total 5952 leaves 1856; 3144 new bytes join the 952 to make
    // 4096.
    const auto remainder = static_cast<std::uint32_t>(total % m_desiredSize);
    const std::uint32_t newBytesOut = length - remainder;
    m_outputSize = m_keptSize + newBytesOut;
    if (m_output.size() < m_outputSize)
        m_output.resize(m_outputSize);
    std::memcpy(m_output.data(), m_kept.data(), m_keptSize);
    if (newBytesOut > 0)
        std::memcpy(m_output.data() + m_keptSize, bytes, newBytesOut);
    m_keptSize = 0;
    keep(bytes + newBytesOut, remainder);
    return true;
}

void DataDivider::keep(const std::uint8_t* bytes, std::uint32_t length)
{
    assert(m_keptSize + length < m_desiredSize);
    if (length == 0)
        return;
    std::memcpy(m_kept.data() + m_keptSize, bytes, length);
    m_keptSize += length;
}

} // namespace PLOX
