/*
 * Turns a block of RGBA rows into a shared PngData by way of the C writer, giving null for bad
 * arguments, a failed write or an exception while copying.
 */
#include "PngEncoder.h"

#include "PngMemoryWriter.h"

#include <cstdlib>
#include <exception>
#include <memory>

namespace PLOX {

std::shared_ptr<PngData> PngEncoder::encode(uint32_t width, int32_t height, uint32_t rowBytes, const uint8_t* pixels)
{
    // Dividing rowBytes avoids overflow in width * 4: for width 2, rowBytes 7 gives 1 and is
    // refused.
    if (width == 0 || height <= 0 || pixels == nullptr || rowBytes / 4 < width)
        return nullptr;
    uint8_t* bytes = nullptr;
    size_t size = 0;
    if (!png_memory_write_rgba(width, static_cast<uint32_t>(height), rowBytes, pixels, &bytes, &size))
        return nullptr;
    // Frees the C buffer on both paths, even if the vector copy throws.
    const std::unique_ptr<uint8_t, decltype(&std::free)> owned(bytes, &std::free);
    try {
        return std::make_shared<PngData>(std::vector<uint8_t>(bytes, bytes + size));
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace PLOX
