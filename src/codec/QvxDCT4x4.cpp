/*
 * Turns 4x4 sub-blocks of samples into quantised frequency levels and back. Settings are made once
 * for a level and passed to both directions; they hold fixed-point multipliers in three classes,
 * by how many of the two frequencies are odd. The transforms use small whole numbers whose rows
 * differ in length, and the multipliers make up for that. The inverse expects its coefficients in
 * scan order, while quantizeStrip_C puts out levels in the order 4h + v.
 */
#include "QvxDCT4x4.h"

#include "HuffmanCodec.h"
#include "ProcessorFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

// Each row is one frequency over four samples. Even rows have a squared length of 4 and odd rows
// of 58, so their results are not on one scale until quantised.
constexpr int kForward[4][4] = {{1, 1, 1, 1}, {5, 2, -2, -5}, {1, -1, -1, 1}, {2, -5, 5, -2}};
constexpr int kInverse[4][4] = {{5, 5, 5, 5}, {5, 2, -2, -5}, {5, -5, -5, 5}, {2, -5, 5, -2}};
constexpr double k = 0.13130643285972254;  // 1 / sqrt(58), the norm of the odd rows

double nearest(double x)
{
    return std::floor(x + 0.5);
}

int32_t quarter(int32_t value)
{
    // Exact for the quantisers, which are all built as multiples of 4.
    return value / 4;
}

void fillLanes(V16& v, std::initializer_list<int32_t> values)
{
    int i = 0;
    for (int32_t value : values)
        v.lane[i++] = int16_t(value);
}

void fillVectorFields(QvxDCT4x4Settings& s)
{
    const int32_t QE = s.quantEvenEven, QM = s.quantEvenOdd, QO = s.quantOddOdd;
    const int32_t DE = s.dequantEvenEven, DM = s.dequantEvenOdd, DO = s.dequantOddOdd;
    fillLanes(s.ssse3QuantEvenV, {quarter(QE), quarter(QE), quarter(QM), quarter(QM), quarter(QE), quarter(QE),
                                  quarter(QM), quarter(QM)});
    fillLanes(s.ssse3QuantOddV, {quarter(QM), quarter(QM), quarter(QO), quarter(QO), quarter(QM), quarter(QM),
                                 quarter(QO), quarter(QO)});
    // Lanes run along v, twice 0 to 3: where h is even, an even v takes QE and an odd one QM.
    fillLanes(s.sse2QuantEvenH, {QE, QM, QE, QM, QE, QM, QE, QM});
    fillLanes(s.sse2QuantOddH, {QM, QO, QM, QO, QM, QO, QM, QO});
    fillLanes(s.sse2DequantEvenH, {DE, DM, DE, DM, DE, DM, DE, DM});
    fillLanes(s.sse2DequantOddH, {DM, DO, DM, DO, DM, DO, DM, DO});
}

// Quantiser and dequantiser of a frequency pair by the number of odd
// frequencies in it.
int32_t byClass(int v, int h, int32_t evenEven, int32_t evenOdd, int32_t oddOdd)
{
    switch ((v & 1) + (h & 1)) {
    case 0:
        return evenEven;
    case 1:
        return evenOdd;
    default:
        return oddOdd;
    }
}

// Rounded, then held to 16..239 (within the byte range by construction).
uint8_t toSample(int64_t reconstructed)
{
    return uint8_t(std::clamp<int64_t>((reconstructed + 32) >> 6, 16, 239));
}

}

// Entries are {v, h}. Position 5 is v = 0, h = 2, which the forward transform stores at index 8.
const ScanPosition kScanOrder[16] = {{0, 0}, {0, 1}, {1, 0}, {2, 0}, {1, 1}, {0, 2}, {0, 3}, {1, 2},
                                     {2, 1}, {3, 0}, {3, 1}, {2, 2}, {1, 3}, {2, 3}, {3, 2}, {3, 3}};

QvxDCT4x4Settings* createQvxDCT4x4Settings(int32_t q)
{
    // Settings serve only levels the coder has code tables for; below 1 the
    // arithmetic would not even be defined.
    if (q < kLowestCodedLevel || q > kHighestCodedLevel)
        return nullptr;
    void* allocation = std::malloc(sizeof(QvxDCT4x4Settings) + 15);
    if (!allocation)
        return nullptr;
    // Moves up to the next multiple of 16; the 15 spare bytes make sure the settings still fit. An
    // address ending in hex 8 moves on by 8.
    auto aligned = (reinterpret_cast<uintptr_t>(allocation) + 15) & ~uintptr_t(15);
    auto* s = new (reinterpret_cast<void*>(aligned)) QvxDCT4x4Settings{};
    s->allocation = allocation;
    s->quantLevel = q;

    // For q = 2, S is 16384, c is 4096 and quantEvenEven is 4 * 2048 = 8192. The steps are rounded
    // one after another in double, so regrouping them could change a multiplier and with it the
    // coded stream.
    const double S = 0.5 / q * 65536;
    const double c = nearest(0.5 * (0.5 * S)), d = nearest((0.5 * S) * k), e = nearest((S * k) * k);
    s->quantEvenEven = 4 * int32_t(std::trunc(c / 2));
    s->quantEvenOdd = 4 * int32_t(std::trunc(d / 2));
    s->quantOddOdd = 4 * int32_t(std::trunc(e / 2));
    const double L = (0.5 * (2 * q)) / 5.0;
    s->dequantEvenEven = 4 * int32_t(nearest(((0.5 * L) / 5.0) * 256 * 128 * 0.5));
    s->dequantEvenOdd = 4 * int32_t(nearest(L * k * 256 * 128 * 0.5));
    s->dequantOddOdd = 4 * int32_t(nearest((2 * q) * k * k * 256 * 128 * 0.5));
    // Without SSE2, or with it capped away, the vector fields stay zero, so such settings serve
    // the plain kernels only.
    if (has_sse2())
        fillVectorFields(*s);
    return s;
}

void deleteQvxDCT4x4Settings(QvxDCT4x4Settings* settings)
{
    // The address malloc returned must be freed, and the settings may lie up to 15 bytes after it.
    if (settings)
        std::free(settings->allocation);
}

// Transforms the columns first and then the rows, reading sub-block rows 16 bytes apart. The
// largest result comes from two odd frequencies, 98 * 255 = 24,990, so it would also fit in 16
// bits.
void dct_8s_32s_C(const uint8_t* subBlock, int32_t coefficients[16])
{
    int32_t vertical[4][4];  // [v][column]
    for (int v = 0; v < 4; ++v)
        for (int column = 0; column < 4; ++column) {
            int32_t sum = 0;
            for (int row = 0; row < 4; ++row)
                sum += kForward[v][row] * subBlock[16 * row + column];
            vertical[v][column] = sum;
        }
    for (int v = 0; v < 4; ++v)
        for (int h = 0; h < 4; ++h) {
            int32_t sum = 0;
            for (int column = 0; column < 4; ++column)
                sum += kForward[h][column] * vertical[v][column];
            coefficients[4 * h + v] = sum;
        }
}

int32_t quantizeCoefficient(int32_t transformed, int v, int h, const QvxDCT4x4Settings* s)
{
    const int32_t Q = byClass(v, h, s->quantEvenEven, s->quantEvenOdd, s->quantOddOdd);
    // Half of the divisor is added before the shift, so halves go up: with Q = 8192, 24 stands for
    // 1.5 and becomes 2, while -24 becomes -1.
    return int32_t((int64_t(transformed) * Q + 65536) >> 17);
}

void quantizeStrip_C(const uint8_t* strip, const QvxDCT4x4Settings* settings, int16_t levels[4][16])
{
    for (int subBlock = 0; subBlock < 4; ++subBlock) {
        int32_t transformed[16];
        dct_8s_32s_C(strip + 4 * subBlock, transformed);
        for (int i = 0; i < 16; ++i)
            levels[subBlock][i] = int16_t(quantizeCoefficient(transformed[i], i % 4, i / 4, settings));
    }
}

void idct_4x_16s_8s_zig_C(uint8_t* strip, const int8_t coefficients[64], const QvxDCT4x4Settings* s)
{
    for (int subBlock = 0; subBlock < 4; ++subBlock) {
        int32_t D[4][4];  // [v][h]
        for (int p = 0; p < 16; ++p) {
            const auto [v, h] = kScanOrder[p];
            // The first coefficient is held 128 lower than its level. With q = 2 and all
            // coefficients zero, D[0][0] becomes 328, the sum 25 * 328 = 8200, and each sample
            // (8200 + 32) >> 6 = 128.
            const int32_t c = coefficients[16 * subBlock + p] + (p == 0 ? 128 : 0);
            const int32_t Dq = byClass(v, h, s->dequantEvenEven, s->dequantEvenOdd, s->dequantOddOdd);
            D[v][h] = int32_t((int64_t(c * 128) * Dq + 65536) >> 17);
        }
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) {
                // Each sample sums all 16 frequencies in one go and is rounded only at the end, so
                // no error builds up between a row and a column pass.
                int64_t R = 0;
                for (int v = 0; v < 4; ++v)
                    for (int h = 0; h < 4; ++h)
                        R += int64_t(kInverse[v][row]) * kInverse[h][column] * D[v][h];
                strip[16 * row + 4 * subBlock + column] = toSample(R);
            }
    }
}
