/*
 * Splits Annex B data at its start codes and writes the units out again behind 4-byte lengths. The
 * split returns views into the caller's buffer, so that buffer must outlive them.
 */
#include "AvccConverter.h"

namespace media {

namespace {

bool isStartCode(std::span<const uint8_t> data, size_t at)
{
    return at + 3 <= data.size() && data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1;
}

size_t findStartCode(std::span<const uint8_t> data, size_t from)
{
    for (size_t at = from; at + 3 <= data.size(); ++at)
        if (isStartCode(data, at))
            return at;
    // The data's size stands for "not found" and doubles as the end of the last unit.
    return data.size();
}

// A 4-byte start code is found at its last three bytes, which leaves its first zero on the unit
// before. Trimming is lossless because a NAL unit can't end in a zero byte.
std::span<const uint8_t> withoutTrailingZeros(std::span<const uint8_t> nal)
{
    size_t size = nal.size();
    while (size > 0 && nal[size - 1] == 0)
        --size;
    return nal.first(size);
}

} // namespace

std::vector<std::span<const uint8_t>> AvccConverter::splitAnnexB(std::span<const uint8_t> annexB)
{
    std::vector<std::span<const uint8_t>> units;
    size_t start = findStartCode(annexB, 0);
    while (start < annexB.size()) {
        const size_t payload = start + 3;
        const size_t next = findStartCode(annexB, payload);
        const auto unit = withoutTrailingZeros(annexB.subspan(payload, next - payload));
        if (!unit.empty())
            units.push_back(unit);
        start = next;
    }
    return units;
}

std::vector<uint8_t> AvccConverter::toAvcc(std::span<const uint8_t> annexB)
{
    std::vector<uint8_t> avcc;
    // A unit behind a 3-byte start code grows by one byte, so 16 extra bytes cover sixteen such
    // units without reallocating.
    avcc.reserve(annexB.size() + 16);
    for (const auto unit : splitAnnexB(annexB)) {
        const auto size = static_cast<uint32_t>(unit.size());
        const uint8_t length[4] = { uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size) };
        avcc.insert(avcc.end(), length, length + 4);
        avcc.insert(avcc.end(), unit.begin(), unit.end());
    }
    return avcc;
}

} // namespace media
