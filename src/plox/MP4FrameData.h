#pragma once

#include <cstdint>
#include <vector>

namespace PLOX {

class NALUnit;

// One access unit gathered for an MP4 sample: each NAL unit behind its
// length as a 4-byte big-endian number, with the count of picture slices
// among them and whether any slice was a sync slice.
class MP4FrameData {
public:
    // A unit that belongs to the access unit without being part of the
    // picture (SEI, end of sequence).
    void appendNALUnit(const NALUnit& unit);
    void appendSlice(const NALUnit& unit, bool isSync);
    void clear();

    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    std::uint32_t sliceCount() const { return m_sliceCount; }
    bool isSync() const { return m_isSync; }
    bool empty() const { return m_bytes.empty(); }

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_sliceCount = 0;
    bool m_isSync = false;
};

} // namespace PLOX
