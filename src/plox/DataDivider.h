#pragma once

#include <cstdint>
#include <vector>

namespace PLOX {

// Cuts a byte stream into whole multiples of a chunk size, keeping the
// remainder for the next call; an AAC encoder takes whole frames only.
class DataDivider {
public:
    static constexpr std::uint32_t kDefaultDesiredSize = 2048;

    explicit DataDivider(std::uint32_t desiredSize = kDefaultDesiredSize);

    // Replaces the keep buffer (dropping kept bytes); call before the first filter.
    void setDesiredSize(std::uint32_t desiredSize);

    // True: use output()/outputSize() (possibly 0 bytes). False: the input is
    // already a whole number of chunks and is to be used as it is.
    bool filter(const std::uint8_t* bytes, std::uint32_t length);

    const std::uint8_t* output() const { return m_output.data(); }
    std::uint32_t outputSize() const { return m_outputSize; }
    std::uint32_t keptSize() const { return m_keptSize; }

private:
    void keep(const std::uint8_t* bytes, std::uint32_t length);

    std::uint32_t m_desiredSize;
    std::vector<std::uint8_t> m_kept;
    std::uint32_t m_keptSize = 0;
    std::vector<std::uint8_t> m_output;
    std::uint32_t m_outputSize = 0;
};

} // namespace PLOX
