/*
 * Builds one MP4 sample by appending NAL units to a byte buffer, with slices also updating the
 * count and the sync flag until everything is cleared.
 */
#include "MP4FrameData.h"

#include "NALUnit.h"

namespace PLOX {

void MP4FrameData::appendNALUnit(const NALUnit& unit)
{
    const std::size_t length = unit.header().size() + unit.payload().size();
    // Most significant byte first: a length of 300 is stored as 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8)
        m_bytes.push_back(static_cast<std::uint8_t>(length >> shift));
    m_bytes.insert(m_bytes.end(), unit.header().begin(), unit.header().end());
    m_bytes.insert(m_bytes.end(), unit.payload().begin(), unit.payload().end());
}

void MP4FrameData::appendSlice(const NALUnit& unit, bool isSync)
{
    appendNALUnit(unit);
    ++m_sliceCount;
    m_isSync = m_isSync || isSync;
}

void MP4FrameData::clear()
{
    m_bytes.clear();
    m_sliceCount = 0;
    m_isSync = false;
}

} // namespace PLOX
