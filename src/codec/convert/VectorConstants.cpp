/*
 * Defines the vector constants shared by the conversion kernels and fills them from the
 * constructor of one static object. Initialisation order between source files is not fixed, so a
 * static object elsewhere must not run a kernel in its own constructor.
 */
#include "VectorConstants.h"

#include <cstring>
#include <initializer_list>

namespace QvxConstants {
V16 zero, neg128, neg128_16, alpha, yshift, ushift, vshift;
V16 RM0, RM1, RM2, GM0, GM1, GM2, BM0, BM1, BM2;
}

namespace {

// A shuffle index with its top bit set makes the byte shuffle write zero, so the three partial
// results can be merged with OR.
constexpr uint8_t Z = 0x80;

void fillBytes(V16& v, uint8_t value)
{
    std::memset(v.lane, value, sizeof v.lane);
}

void fillLanes(V16& v, int16_t value)
{
    for (int16_t& lane : v.lane)
        lane = value;
}

void setBytes(V16& v, std::initializer_list<uint8_t> bytes)
{
    auto* out = reinterpret_cast<uint8_t*>(v.lane);
    int i = 0;
    for (uint8_t b : bytes)
        out[i++] = b;
}

struct ConstantsInitialiser {
    ConstantsInitialiser()
    {
        using namespace QvxConstants;
        fillBytes(zero, 0);
        fillBytes(neg128, 0x80);
        fillLanes(neg128_16, -128);
        fillBytes(alpha, 0xFF);
        // 16192 is 126 * 128 + 64 and 16448 is 128 * 128 + 64; the 64 rounds the final shift by 7.
        fillLanes(yshift, 16192);
        fillLanes(ushift, 16448);
        fillLanes(vshift, 16448);
        // Pick one channel of 16 three-byte pixels out of the three vectors
        // holding bytes 0-15, 16-31 and 32-47 of a row.
        setBytes(RM0, {0, 3, 6, 9, 12, 15, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z});
        // Red of pixel 6 is byte 18 of the row, hence index 2 of the second vector in slot 6.
        setBytes(RM1, {Z, Z, Z, Z, Z, Z, 2, 5, 8, 11, 14, Z, Z, Z, Z, Z});
        setBytes(RM2, {Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 1, 4, 7, 10, 13});
        setBytes(GM0, {1, 4, 7, 10, 13, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z});
        setBytes(GM1, {Z, Z, Z, Z, Z, 0, 3, 6, 9, 12, 15, Z, Z, Z, Z, Z});
        setBytes(GM2, {Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 2, 5, 8, 11, 14});
        setBytes(BM0, {2, 5, 8, 11, 14, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z});
        setBytes(BM1, {Z, Z, Z, Z, Z, 1, 4, 7, 10, 13, Z, Z, Z, Z, Z, Z});
        setBytes(BM2, {Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 0, 3, 6, 9, 12, 15});
    }
};

// Runs before main and before any codec object, which is all the kernels need.
[[maybe_unused]] ConstantsInitialiser initialiser;

}
