/*
 * Scales pictures with libswscale in two steps: prepare checks the sizes and gets a context for
 * them, then run scales into the destination directly or by way of a staging buffer. Both scale
 * overloads take this path and differ in how they describe the source. The context and the staging
 * buffer are kept between calls, so one scaler must not be used by several threads at once.
 */
#include "ImageScaler.h"

#include "MediaError.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace media {

namespace {

uint32_t scaledSide(uint32_t side, double factor)
{
    // The product is truncated but kept at 1 or more: 10000x1 fitted into 100x100 has a factor of
    // 0.01, and its height would otherwise be 0.
    return std::max<uint32_t>(1, static_cast<uint32_t>(side * factor));
}

} // namespace

ImageScaler::Size ImageScaler::sizeToFit(Size size, Size bounds)
{
    if (size.width <= bounds.width && size.height <= bounds.height)
        return size;
    // The smaller ratio satisfies both bounds. For 2560x1600 in 1920x1080 the ratios are 0.75 and
    // 0.675, so the result is 1728x1080.
    const double factor = std::min(double(bounds.width) / size.width, double(bounds.height) / size.height);
    return Size { std::min(bounds.width, scaledSide(size.width, factor)),
                  std::min(bounds.height, scaledSide(size.height, factor)) };
}

void ImageScaler::scale(const Image& source, const Image& destination)
{
    if (!source.pixels)
        throw MediaError("ImageScaler: empty picture");
    // Four-channel pixels scale alike whatever their channel order, so one
    // RGBA layout stands for all of them.
    prepare(int(source.width), int(source.height), AV_PIX_FMT_RGBA, destination, AV_PIX_FMT_RGBA);
    const uint8_t* const sourcePlanes[4] = { source.pixels, nullptr, nullptr, nullptr };
    const int sourceStrides[4] = { int(source.rowBytes), 0, 0, 0 };
    run(sourcePlanes, sourceStrides, int(source.height), destination);
}

void ImageScaler::scale(const AVFrame* source, const Image& destination, AVPixelFormat destinationFormat)
{
    if (!source || !source->data[0])
        throw MediaError("ImageScaler: empty picture");
    // run counts four bytes per pixel in a single plane, so a format of another size or with more
    // planes would not match the destination's rows. The null check comes first because the bit
    // count reads the descriptor.
    if (av_pix_fmt_desc_get(destinationFormat) == nullptr || av_get_padded_bits_per_pixel(
            av_pix_fmt_desc_get(destinationFormat)) != 32 || av_pix_fmt_count_planes(destinationFormat) != 1)
        throw MediaError("ImageScaler: the destination is not of four 8-bit channels");
    prepare(source->width, source->height, AVPixelFormat(source->format), destination, destinationFormat);
    run(source->data, source->linesize, source->height, destination);
}

void ImageScaler::prepare(int width, int height, AVPixelFormat sourceFormat, const Image& destination,
                          AVPixelFormat destinationFormat)
{
    if (width <= 0 || height <= 0 || !destination.pixels || destination.width == 0 || destination.height == 0)
        throw MediaError("ImageScaler: empty picture");
    // The call returns the old context if the parameters are unchanged; otherwise it frees it and
    // makes a new one. The handle therefore gives up ownership first, or the old context would be
    // freed twice.
    m_scaler.reset(sws_getCachedContext(m_scaler.release(), width, height, sourceFormat, int(destination.width),
                                        int(destination.height), destinationFormat, SWS_BILINEAR, nullptr, nullptr,
                                        nullptr));
    if (!m_scaler)
        throw MediaError("ImageScaler: sws_getCachedContext");
}

// libswscale's vector code may write a few pixels past a row whose width is
// no multiple of its vector size, over the picture's neighbours (or past the
// end of the last row); such rows are scaled aside and copied.
void ImageScaler::run(const uint8_t* const* sourcePlanes, const int* sourceStrides, int sourceHeight,
                      const Image& destination)
{
    const bool direct = destination.width % kVectorPixels == 0;
    const size_t rowLength = size_t(destination.width) * 4;
    // The spare 16 pixels on each staging row take what is written past its end. A destination 10
    // pixels wide has rows of 40 bytes and staging rows of 104.
    const size_t stagingRow = rowLength + kVectorPixels * 4;
    if (!direct)
        m_staging.resize(stagingRow * destination.height);
    uint8_t* const destinationPlanes[4] = { direct ? destination.pixels : m_staging.data(), nullptr, nullptr, nullptr };
    const int destinationStrides[4] = { direct ? int(destination.rowBytes) : int(stagingRow), 0, 0, 0 };
    sws_scale(m_scaler.get(), sourcePlanes, sourceStrides, 0, sourceHeight, destinationPlanes, destinationStrides);
    if (direct)
        return;
    // Copies the picture's own bytes and no more, so whatever lies between the destination's rows
    // is left as it was.
    for (uint32_t row = 0; row < destination.height; ++row)
        std::memcpy(destination.pixels + size_t(row) * destination.rowBytes, m_staging.data() + row * stagingRow,
                    rowLength);
}

} // namespace media
