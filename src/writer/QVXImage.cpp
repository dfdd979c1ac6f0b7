/*
 * Holds a block of pixels and flips, swaps, blends, copies and writes it. The constructors that
 * take sizes go through create, which first destroys the old contents, so an image can be reused.
 * m_ownsData decides whether the block is freed here or left to the caller, and adoptOwnedData and
 * releaseOwnedData keep it in step with m_data. One pixel buffer view is cached; it points into
 * the same block, so replacing the block must also drop the view. Writing and blending look up
 * byte positions by format code and touch no pixels of unknown formats.
 */
#include "QVXImage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// The product is taken in 64 bits, and the separate limit on rowBytes covers rows that are too
// long even when height is 0. For example, 70000 rows of 280000 bytes make 19600000000 bytes and
// throw.
uint32_t checkedImageSize(uint64_t height, uint64_t rowBytes)
{
    const uint64_t size = height * rowBytes;
    if (rowBytes > std::numeric_limits<uint32_t>::max() || size > std::numeric_limits<uint32_t>::max())
        throw std::length_error("QVXImage: image larger than 4 GiB");
    return static_cast<uint32_t>(size);
}

// Red, green and blue byte positions of a pixel, as the PPM writer reads them.
struct RgbBytes {
    int red;
    int green;
    int blue;
};

std::optional<RgbBytes> rgbBytesOf(uint32_t pixelFormat)
{
    switch (pixelFormat) {
    case kQVXPixelFormatRGBA: return RgbBytes { 0, 1, 2 };
    case kQVXPixelFormatBGRA: return RgbBytes { 2, 1, 0 };
    case kQVXPixelFormatARGB: return RgbBytes { 1, 2, 3 };
    default: return std::nullopt;
    }
}

// Where alphaBlit finds the source alpha, where it writes the opaque alpha,
// and which source byte blends into which destination byte.
struct BlendLayout {
    int sourceAlpha;
    int destinationAlpha;
    int pairs[3][2]; // destination byte, source byte
};

// An empty result tells alphaBlit to do nothing. The order of the two formats matters: RGBA can be
// drawn onto BGRA, but nothing can be drawn onto RGBA.
std::optional<BlendLayout> blendLayoutOf(uint32_t destinationFormat, uint32_t sourceFormat)
{
    if (destinationFormat == kQVXPixelFormatARGB && sourceFormat == kQVXPixelFormatARGB)
        return BlendLayout { 3, 0, { { 1, 0 }, { 2, 1 }, { 3, 2 } } };
    if (destinationFormat == kQVXPixelFormatARGB && sourceFormat == kQVXPixelFormatRGBA)
        return BlendLayout { 0, 0, { { 1, 1 }, { 2, 2 }, { 3, 3 } } };
    if (destinationFormat == kQVXPixelFormatBGRA && sourceFormat == kQVXPixelFormatBGRA)
        return BlendLayout { 3, 3, { { 0, 0 }, { 1, 1 }, { 2, 2 } } };
    if (destinationFormat == kQVXPixelFormatBGRA && sourceFormat == kQVXPixelFormatRGBA)
        return BlendLayout { 0, 3, { { 0, 3 }, { 1, 2 }, { 2, 1 } } };
    if (destinationFormat == kQVXPixelFormatBGRA && sourceFormat == kQVXPixelFormatARGB)
        return BlendLayout { 3, 3, { { 0, 2 }, { 1, 1 }, { 2, 0 } } };
    return std::nullopt;
}

// Alpha 0 keeps the destination and 255 gives the source; fractions are cut, not rounded.
// Destination 100, source 200 and alpha 128 give (100 * 127 + 200 * 128) / 255 = 150.19, stored as
// 150.
unsigned char blend(unsigned char destination, unsigned char source, unsigned char alpha)
{
    const double mixed = (destination * (255.0 - alpha)) + static_cast<double>(source * alpha);
    return static_cast<unsigned char>(mixed / 255.0);
}

tagQVXRect intersect(const tagQVXRect& a, const tagQVXRect& b)
{
    // Edges are computed in 64 bits so that x + width cannot overflow. {-2, 0, 4, 1} against {0,
    // 0, 4, 2} has left 0 and right 2, giving {0, 0, 2, 1}.
    const int64_t left = std::max<int64_t>(a.x, b.x);
    const int64_t top = std::max<int64_t>(a.y, b.y);
    const int64_t right = std::min<int64_t>(int64_t { a.x } + a.width, int64_t { b.x } + b.width);
    const int64_t bottom = std::min<int64_t>(int64_t { a.y } + a.height, int64_t { b.y } + b.height);
    // Rectangles that merely touch count as empty; the zero size then keeps the caller's loops
    // from running.
    if (right <= left || bottom <= top)
        return QVXRectCreate(0, 0, 0, 0);
    return QVXRectCreate(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                         static_cast<int>(bottom - top));
}

} // namespace

QVXImage::QVXImage(unsigned width, unsigned height, unsigned pixelFormat, unsigned bytesPerPixel,
                   unsigned char* data)
{
    create(width, height, pixelFormat, bytesPerPixel, data);
}

QVXImage::QVXImage(const tagQVXImageFormat* format, unsigned char* data)
{
    create(format, data);
}

QVXImage::QVXImage(const QVXImage& other)
    : Object()
    , m_width(other.m_width)
    , m_height(other.m_height)
    , m_pixelFormat(other.m_pixelFormat)
    , m_bytesPerPixel(other.m_bytesPerPixel)
    , m_rowBytes(other.m_rowBytes)
{
    // m_rowBytes is already copied, so the size includes row padding. With size zero the copy
    // keeps its dimensions but has a null m_data.
    const unsigned size = getSizeInBytes();
    if (size == 0)
        return;
    // Zero-filled, so a source with dimensions but no pixels gives a blank copy.
    adoptOwnedData(new unsigned char[size]());
    if (other.m_data)
        std::memcpy(m_data, other.m_data, size);
}

QVXImage::~QVXImage()
{
    destroy();
}

bool QVXImage::create(unsigned width, unsigned height, unsigned pixelFormat, unsigned bytesPerPixel,
                      unsigned char* data)
{
    // Because destroy comes first, a refused size leaves an image with zero dimensions. It also
    // resets m_rowBytes, so callers with padded rows must set that after create.
    destroy();
    const uint32_t size = checkedImageSize(height, uint64_t { width } * bytesPerPixel);
    m_width = width;
    m_height = height;
    m_pixelFormat = pixelFormat;
    m_bytesPerPixel = bytesPerPixel;
    if (data) {
        m_data = data;
        return false;
    }
    adoptOwnedData(new unsigned char[size]());
    return true;
}

bool QVXImage::create(const tagQVXImageFormat* format, unsigned char* data)
{
    return create(format->width, format->height, format->pixelFormat, format->bytesPerPixel, data);
}

int QVXImage::destroy()
{
    releaseOwnedData();
    m_width = m_height = m_pixelFormat = m_bytesPerPixel = m_rowBytes = 0;
    m_pixelBuffer.reset();
    m_pixelBufferFormat = 0;
    return 0;
}

unsigned QVXImage::getSizeInBytes() const
{
    return m_height * getNumRowBytes();
}

unsigned QVXImage::getNumRowBytes() const
{
    // Zero m_rowBytes means the rows are packed: 3 pixels of 4 bytes make 12.
    return m_rowBytes != 0 ? m_rowBytes : m_width * m_bytesPerPixel;
}

void QVXImage::getFormat(tagQVXImageFormat* format)
{
    *format = tagQVXImageFormat { m_width, m_height, m_pixelFormat, m_bytesPerPixel };
}

int QVXImage::writePPM(const char* path)
{
    FILE* file = std::fopen(path, "w");
    if (!file)
        return -1;
    std::fprintf(file, "P3\n%d %d\n%d\n", m_width, m_height, 255);
    const std::optional<RgbBytes> rgb = rgbBytesOf(m_pixelFormat);
    // The furthest colour byte must lie inside the pixel: ARGB needs 4 bytes, BGRA and RGBA need
    // 3. If the pixels are not readable, the file still gets its header and one empty line per
    // row.
    const bool readable = rgb && m_data && hasPixelBytes(std::max({ rgb->red, rgb->green, rgb->blue }) + 1);
    const unsigned char* pixel = m_data;
    for (uint32_t row = 0; row < m_height; ++row) {
        for (uint32_t column = 0; readable && column < m_width; ++column, pixel += m_bytesPerPixel)
            std::fprintf(file, "%d %d %d ", pixel[rgb->red], pixel[rgb->green], pixel[rgb->blue]);
        std::fputc('\n', file);
    }
    return std::fclose(file);
}

void QVXImage::flipInPlace()
{
    if (!m_data)
        return;
    const unsigned rowBytes = getNumRowBytes();
    // Rows are copied into a second block because flipping over the original would overwrite rows
    // still to be read. Whole rows move, padding included; of 3 rows, row 0 becomes row 2.
    auto* flipped = new unsigned char[getSizeInBytes()];
    for (uint32_t row = 0; row < m_height; ++row)
        std::memcpy(flipped + uint64_t { m_height - 1 - row } * rowBytes, m_data + uint64_t { row } * rowBytes,
                    rowBytes);
    // The old block may go only after the copy. Caller memory is neither freed nor changed, and
    // the image owns the flipped block from here on.
    releaseOwnedData();
    adoptOwnedData(flipped);
    // The cached view still points at the old block.
    m_pixelBuffer.reset();
}

void QVXImage::swapBytes()
{
    if (!m_data || !hasPixelBytes(4))
        return;
    const uint64_t pixels = uint64_t { m_width } * m_height;
    // Only the first 4 bytes of each pixel are reversed, so A, R, G, B becomes B, G, R, A and the
    // format code follows below. Codes other than these two stay as they were.
    for (uint64_t index = 0; index < pixels; ++index)
        std::reverse(m_data + index * m_bytesPerPixel, m_data + index * m_bytesPerPixel + 4);
    if (m_pixelFormat == kQVXPixelFormatARGB)
        m_pixelFormat = kQVXPixelFormatBGRA;
    else if (m_pixelFormat == kQVXPixelFormatBGRA)
        m_pixelFormat = kQVXPixelFormatARGB;
}

void QVXImage::blitOnto(QVXImage* destination) const
{
    if (!m_data || !destination->m_data)
        return;
    // This is one flat copy, not row by row: a 4 by 4 image of 4-byte pixels fills 64 bytes, the
    // first two packed rows of a destination 8 pixels wide.
    const uint64_t size = uint64_t { m_height } * m_width * m_bytesPerPixel;
    std::memcpy(destination->m_data, m_data, std::min<uint64_t>(size, destination->getSizeInBytes()));
}

void QVXImage::alphaBlit(QVXImage* source, tagQVXRect* rect)
{
    const std::optional<BlendLayout> layout = blendLayoutOf(m_pixelFormat, source->m_pixelFormat);
    // The layouts use byte offsets up to 3, so both images need at least 4 bytes per pixel.
    if (!layout || !m_data || !source->m_data || !hasPixelBytes(4) || !source->hasPixelBytes(4))
        return;
    tagQVXRect r = intersect(*rect, QVXRectCreate(0, 0, static_cast<int>(m_width), static_cast<int>(m_height)));
    // The source's top-left pixel meets the clipped rectangle's corner; never
    // read past the source's own rows and columns.
    r.width = std::min<int64_t>(r.width, source->m_width);
    r.height = std::min<int64_t>(r.height, source->m_height);
    for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) {
            unsigned char* d = m_data + (uint64_t { uint32_t(y) } * m_width + uint32_t(x)) * m_bytesPerPixel;
            // The source position counts from the clipped corner, not from the corner the caller
            // passed.
            const unsigned char* s = source->m_data
                + (uint64_t { uint32_t(y - r.y) } * source->m_width + uint32_t(x - r.x)) * source->m_bytesPerPixel;
            const unsigned char alpha = s[layout->sourceAlpha];
            for (const auto& pair : layout->pairs)
                d[pair[0]] = blend(d[pair[0]], s[pair[1]], alpha);
            // The pixel ends up opaque even where the source alpha was 0 and the colours did not
            // change.
            d[layout->destinationAlpha] = 255;
        }
    }
}

// Returns whichever view is cached, even one made for another format; only when there is none does
// it build one in m_pixelFormat.
const QVXPixelBuffer& QVXImage::getPixelBuffer()
{
    if (!m_pixelBuffer)
        createPixelBufferWithPixelFormat(m_pixelFormat);
    return *m_pixelBuffer;
}

void QVXImage::createPixelBufferWithPixelFormat(unsigned pixelFormat)
{
    // Dropped before the check, so a throw leaves no old view behind.
    m_pixelBuffer.reset();
    m_pixelBufferFormat = 0;
    if (!m_data)
        throw std::runtime_error("error creating new cv pixel buffer");
    // pixelFormat only labels the view; no bytes are converted.
    m_pixelBuffer = QVXPixelBuffer { m_data, m_width, m_height, pixelFormat, getNumRowBytes() };
    m_pixelBufferFormat = pixelFormat;
}

// There is room for one view, so asking for a different format replaces the one handed out before.
const QVXPixelBuffer& QVXImage::getPixelBufferWithPixelFormat(unsigned pixelFormat)
{
    if (!m_pixelBuffer || m_pixelBufferFormat != pixelFormat)
        createPixelBufferWithPixelFormat(pixelFormat);
    return *m_pixelBuffer;
}

void QVXImage::init()
{
    createPixelBufferWithPixelFormat(m_pixelFormat);
}

// The block must come from new[], because releaseOwnedData frees it with delete[]. Any earlier
// owned block has to be released first or it would leak.
void QVXImage::adoptOwnedData(unsigned char* data)
{
    m_data = data;
    m_ownsData = true;
}

void QVXImage::releaseOwnedData()
{
    // Caller memory stays referenced until the next create.
    if (m_ownsData) {
        delete[] m_data;
        m_data = nullptr;
    }
    // With the flag cleared a repeated call does nothing, as when the destructor runs after
    // destroy.
    m_ownsData = false;
}

bool QVXImage::hasPixelBytes(unsigned needed) const
{
    return m_bytesPerPixel >= needed;
}
