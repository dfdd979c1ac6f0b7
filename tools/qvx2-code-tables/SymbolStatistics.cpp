/*
 * Gathers symbol counts from decoded captures by repeating the transform and quantisation steps on
 * each picture block. Frames are cut into 16x8 blocks, converted to Y, U and V planes, and each
 * plane is transformed once and then quantised at every level from 2 to 14. Counts add up in one
 * histogram per level across all files and calls, so read a histogram after the captures have been
 * added.
 */
#include "SymbolStatistics.h"

#include "Converters.h"
#include "QvxDCT4x4.h"

#include "MediaFileReader.h"

#include <memory>

namespace {

// The captures' frame size.
constexpr int kWidth = 1920, kHeight = 1080;

}

void SymbolStatistics::addCaptures(const std::vector<std::string>& paths, int frameStep)
{
    for (const std::string& path : paths)
        media::MediaFileReader::forEachVideoFrame(path, AV_PIX_FMT_BGRA, kWidth, kHeight, frameStep,
                                                  [this](const uint8_t* pixels, int rowBytes) {
                                                      addFrame(pixels, kWidth, kHeight, rowBytes);
                                                      // True after each frame, whatever it held.
                                                      return true;
                                                  });
}

void SymbolStatistics::addFrame(const uint8_t* bgra, int width, int height, int rowBytes)
{
    YUVBlock16x8 block;
    // Only whole blocks are counted; 1920x1080 divides evenly into 120 by 135 of them.
    for (int y = 0; y + 8 <= height; y += 8)
        for (int x = 0; x + 16 <= width; x += 16) {
            BGRAtoYUV16x8(bgra + y * rowBytes + x * 4, rowBytes, &block);
            addPlane(block.Y);
            addPlane(block.U);
            addPlane(block.V);
        }
}

// Counts the symbols a plane would be coded with, unless it codes as flat
// (no AC coefficient anywhere and one DC), which carries no AC symbols.
void SymbolStatistics::addPlane(const uint8_t* plane)
{
    // Built once, on the first call, and indexed directly by level; entries 0 and 1 stay null
    // because the loops start at 2.
    static const std::array<SettingsPointer, 15> settings = [] {
        std::array<SettingsPointer, 15> all;
        for (int q = 2; q <= 14; ++q)
            all[size_t(q)].reset(createQvxDCT4x4Settings(q));
        return all;
    }();
    int32_t transformed[8][16];
    // Splits the 16-byte rows into two rows of four 4x4 blocks: s = 5 starts at 64 + 4 = 68, which
    // is row 4, column 4.
    for (int s = 0; s < 8; ++s)
        dct_8s_32s_C(plane + (s / 4) * 64 + (s % 4) * 4, transformed[s]);
    for (int q = 2; q <= 14; ++q) {
        std::vector<int> symbols;
        // Minus one marks that no DC has been seen yet.
        int32_t firstDC = -1;
        bool sameDC = true;
        for (const auto& coefficients : transformed) {
            const int32_t dc = quantizeCoefficient(coefficients[0], 0, 0, settings[size_t(q)].get());
            sameDC = sameDC && (firstDC < 0 || dc == firstDC);
            firstDC = firstDC < 0 ? dc : firstDC;
            int run = 0;
            for (int p = 1; p < 16; ++p) {
                const auto [v, h] = kScanOrder[p];
                const int32_t level = quantizeCoefficient(coefficients[4 * h + v], v, h, settings[size_t(q)].get());
                if (level == 0) {
                    ++run;
                    continue;
                }
                // The mask stores negative levels as a byte: level -1 after two zeros gives 255 *
                // 16 + 2 = 4082. Zeros after the last nonzero coefficient produce no symbol.
                symbols.push_back((level & 0xFF) * 16 + run);
                run = 0;
            }
        }
        if (symbols.empty() && sameDC)
            continue;
        for (int symbol : symbols)
            ++m_histograms[size_t(q)][size_t(symbol)];
    }
}
