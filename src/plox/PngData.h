/*
 * Owns one encoded image as a byte vector moved in at construction; the pointer and reference it
 * hands out live no longer than it does.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace PLOX {

// An encoded PNG image.
class PngData {
public:
    explicit PngData(std::vector<uint8_t> bytes)
        : m_bytes(std::move(bytes))
    {
    }

    const uint8_t* data() const { return m_bytes.data(); }
    uint32_t size() const { return static_cast<uint32_t>(m_bytes.size()); }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace PLOX
