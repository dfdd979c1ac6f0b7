/*
 * Cuts Annex B data at its start codes and copies each piece into a unit as header and payload, so
 * the units do not depend on the source buffer.
 */
#include "NALUnit.h"

#include <algorithm>

namespace PLOX {

namespace {

constexpr std::uint8_t kTypePrefix = 14;
constexpr std::uint8_t kTypeSliceExtension = 20;
constexpr std::size_t kExtensionHeaderBytes = 3;

} // namespace

NALUnit::NALUnit(const std::uint8_t* begin, const std::uint8_t* end)
{
    // In 65 88 00 00 00 01 the start code is found at the second zero, so the first one ends up in
    // this unit and is dropped here.
    while (end > begin && end[-1] == 0)
        --end;
    if (begin == end)
        return;
    const std::uint8_t type = *begin & 0x1F;
    std::size_t headerBytes = 1;
    if (type == kTypePrefix || type == kTypeSliceExtension)
        headerBytes += kExtensionHeaderBytes;
    // A unit cut off inside its extension header keeps what there is as header and has an empty
    // payload.
    const auto headerEnd = begin + std::min<std::size_t>(headerBytes, static_cast<std::size_t>(end - begin));
    m_header.assign(begin, headerEnd);
    m_payload.assign(headerEnd, end);
}

bool NALUnit::isStartCode(const std::uint8_t* p)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 1;
}

std::vector<NALUnit> NALUnit::split(const std::uint8_t* bytes, std::uint32_t length)
{
    std::vector<NALUnit> units;
    const std::uint8_t* unitStart = nullptr;
    std::uint32_t at = 0;
    // Written as a sum because length - 3 would wrap for fewer than three bytes.
    while (at + 3 <= length) {
        if (!isStartCode(bytes + at)) {
            ++at;
            continue;
        }
        if (unitStart)
            units.emplace_back(unitStart, bytes + at);
        at += 3;
        unitStart = bytes + at;
    }
    if (unitStart)
        units.emplace_back(unitStart, bytes + length);
    return units;
}

std::uint8_t NALUnit::type() const
{
    return m_header.empty() ? 0 : m_header.front() & 0x1F;
}

std::vector<std::uint8_t> NALUnit::bytes() const
{
    std::vector<std::uint8_t> all = m_header;
    all.insert(all.end(), m_payload.begin(), m_payload.end());
    return all;
}

// Slice types 1 and 5 are the ones whose value masked with 0x1B is 1.
bool NALUnit::isSlice() const
{
    return !m_header.empty() && (type() & 0x1B) == 1;
}

} // namespace PLOX
