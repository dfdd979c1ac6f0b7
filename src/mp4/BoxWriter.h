#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Builds boxes in memory, big-endian. beginBox/endBox bracket a box and patch
// its size, widening the header to the 64-bit form when the box outgrows 32
// bits. When asked to, it remembers where each box's payload lies under its
// dotted path (for example "trak.mdia.minf.stbl.stsd").
class BoxWriter {
public:
    struct BoxPlace {
        std::string path;
        size_t payloadStart;
        size_t end;
    };

    explicit BoxWriter(bool remembersPlaces = false);

    void beginBox(std::string_view type);
    void beginFullBox(std::string_view type, uint8_t version, uint32_t flags);
    void endBox();

    void u8(uint8_t value);
    void u16(uint16_t value);
    void u24(uint32_t value);
    void u32(uint32_t value);
    void u64(uint64_t value);
    void fourcc(std::string_view code);
    void bytes(const uint8_t* data, size_t size);
    void zeros(size_t count);

    const std::vector<uint8_t>& data() const { return buffer; }
    const std::vector<BoxPlace>& places() const { return boxPlaces; }

private:
    struct OpenBox {
        size_t start;
        std::string type;
    };

    std::string currentPath(std::string_view leaf) const;

    std::vector<uint8_t> buffer;
    std::vector<OpenBox> openBoxes;
    std::vector<BoxPlace> boxPlaces;
    bool remembersPlaces;
};
