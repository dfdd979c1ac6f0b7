#include "PngEncoder.h"

#include <png.h>

#include <csetjmp>
#include <new>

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

void appendToSink(png_structp png, png_bytep bytes, png_size_t count)
{
    auto* sink = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    try {
        sink->insert(sink->end(), bytes, bytes + count);
    } catch (const std::bad_alloc&) {
        png_error(png, "Memory allocation error");
    }
}

void flushSink(png_structp)
{
}

// Holds no object with a destructor: libpng leaves it through longjmp on an error.
bool writePng(std::vector<uint8_t>& sink, png_bytepp rows, uint32_t width, uint32_t height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failQuietly, ignoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, appendToSink, flushSink);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::shared_ptr<PngData> PngEncoder::encode(uint32_t width, int32_t height, uint32_t rowBytes, const uint8_t* pixels)
{
    if (width == 0 || height <= 0 || pixels == nullptr || rowBytes / 4 < width)
        return nullptr;
    try {
        std::vector<png_bytep> rows(static_cast<size_t>(height));
        for (size_t row = 0; row < rows.size(); ++row)
            rows[row] = const_cast<png_bytep>(pixels + row * rowBytes);
        std::vector<uint8_t> sink;
        if (!writePng(sink, rows.data(), width, static_cast<uint32_t>(height)))
            return nullptr;
        return std::make_shared<PngData>(std::move(sink));
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace PLOX
