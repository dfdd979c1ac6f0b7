#pragma once

#include "QVXWriterExport.h"

#include <cstdint>
#include <vector>

// Cuts a byte stream into blocks whose length is a whole multiple of a
// desired size, holding the rest back for the next call: an audio encoder
// then takes whole frames only.
class QVXWRITER_EXPORT DataDivider {
public:
    static constexpr uint32_t kDefaultDesiredSize = 2048;

    // Whether setDesiredSize prints the new size to standard output, as the
    // movie-writer library's encoder has always done; the size given to the
    // constructor is never printed.
    enum class SizeReport { Silent, Printed };

    explicit DataDivider(uint32_t desiredSize = kDefaultDesiredSize, SizeReport report = SizeReport::Silent);

    // Replaces the hold-back buffer; called while nothing is held back.
    void setDesiredSize(uint32_t desiredSize);

    // True: the block to use is output()/outputSize(), possibly 0 bytes.
    // False: the bytes are already a whole number of blocks and are to be
    // used as they are. The output stays valid until the next call.
    bool filter(const void* bytes, uint32_t length);

    const uint8_t* output() const { return m_output.data(); }
    uint32_t outputSize() const { return m_outputSize; }
    uint32_t keptSize() const { return m_keptSize; }
    uint32_t desiredSize() const { return m_desiredSize; }

private:
    void allocate(uint32_t desiredSize);
    void keep(const uint8_t* bytes, uint32_t length);

    uint32_t m_desiredSize = 0;
    SizeReport m_report;
    std::vector<uint8_t> m_kept;
    uint32_t m_keptSize = 0;
    std::vector<uint8_t> m_output;
    uint32_t m_outputSize = 0;
};
