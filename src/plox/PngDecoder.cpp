/*
 * Decodes a PNG held in memory to 32-bit pixels with libpng, or gives null. decode sets up the
 * source and the result, and readPng drives libpng, which pulls bytes through readFromSource and
 * sends its errors back to readPng by a jump. The pixel vector lives in decode, outside the frames
 * that the jump crosses, so it is still freed normally.
 */
#include "PngDecoder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace PLOX {

namespace {

// Failures answer null; nothing is printed.
void failQuietly(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp)
{
}

// Cursor images are small; the limit keeps a forged header from asking for gigabytes.
constexpr uint32_t s_maximumSide = 4096;

struct MemorySource {
    const uint8_t* bytes;
    size_t size;
    size_t position;
};

// The position never passes the size, so the subtraction cannot wrap: with 10 bytes and position
// 8, a request for 3 fails. png_error does not return, so the copy runs only when the bytes are
// there.
void readFromSource(png_structp png, png_bytep into, png_size_t count)
{
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (count > source->size - source->position)
        png_error(png, "Read past the end of the PNG data");
    std::memcpy(into, source->bytes + source->position, count);
    source->position += count;
}

// Holds no object with a destructor: libpng leaves it through longjmp on an error. The pixel
// buffer is allocated by the caller once the header is known, through allocatePixels.
using PixelAllocator = uint8_t* (*)(void* context, uint32_t width, uint32_t height);

bool readPng(MemorySource& source, PixelAllocator allocatePixels, void* context)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failQuietly, ignoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // Errors in the libpng calls below jump back here with setjmp giving 1, so one place frees the
    // structures for them.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Set before png_read_info, which checks the size in the image header against them.
    png_set_user_limits(png, s_maximumSide, s_maximumSide);
    png_set_read_fn(png, &source, readFromSource);
    png_read_info(png, info);
    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    const size_t rowSize = png_get_rowbytes(png, info);
    uint8_t* pixels = nullptr;
    // Only 8-bit RGBA is accepted, with no conversion from other formats; a row of 3 pixels must
    // be 12 bytes.
    if (png_get_bit_depth(png, info) == 8 && png_get_color_type(png, info) == PNG_COLOR_TYPE_RGBA && width != 0
        && height != 0 && rowSize == size_t{width} * 4)
        pixels = allocatePixels(context, width, height);
    if (pixels == nullptr) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    for (uint32_t row = 0; row < height; ++row)
        png_read_row(png, pixels + size_t{row} * rowSize, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct DecodedImage {
    std::vector<uint8_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Catches the failed allocation because an exception passing through readPng would skip its
// cleanup and leak the libpng structures.
uint8_t* allocateDecodedImage(void* context, uint32_t width, uint32_t height)
{
    auto* image = static_cast<DecodedImage*>(context);
    try {
        image->pixels.assign(size_t{width} * 4 * height, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    image->width = width;
    image->height = height;
    return image->pixels.data();
}

} // namespace

std::shared_ptr<BmpData> PngDecoder::decode(const std::shared_ptr<PngData>& png)
{
    if (!png || png->size() == 0)
        return nullptr;
    MemorySource source{png->data(), png->size(), 0};
    DecodedImage image;
    if (!readPng(source, allocateDecodedImage, &image))
        return nullptr;
    const auto rowBytes = static_cast<int32_t>(image.width * 4);
    return std::make_shared<BmpData>(static_cast<int32_t>(image.width), image.height, rowBytes,
                                     std::move(image.pixels));
}

} // namespace PLOX
