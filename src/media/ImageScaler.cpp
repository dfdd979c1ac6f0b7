#include "ImageScaler.h"

#include "MediaError.h"

#include <algorithm>

namespace media {

namespace {

uint32_t scaledSide(uint32_t side, double factor)
{
    return std::max<uint32_t>(1, static_cast<uint32_t>(side * factor));
}

} // namespace

ImageScaler::Size ImageScaler::sizeToFit(Size size, Size bounds)
{
    if (size.width <= bounds.width && size.height <= bounds.height)
        return size;
    const double factor = std::min(double(bounds.width) / size.width, double(bounds.height) / size.height);
    return Size { std::min(bounds.width, scaledSide(size.width, factor)),
                  std::min(bounds.height, scaledSide(size.height, factor)) };
}

void ImageScaler::scale(const Image& source, const Image& destination)
{
    if (!source.pixels || !destination.pixels || source.width == 0 || source.height == 0
        || destination.width == 0 || destination.height == 0)
        throw MediaError("ImageScaler: empty picture");
    // Four-channel pixels scale alike whatever their channel order, so one
    // RGBA layout stands for all of them.
    m_scaler.reset(sws_getCachedContext(m_scaler.release(), int(source.width), int(source.height),
                                        AV_PIX_FMT_RGBA, int(destination.width), int(destination.height),
                                        AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!m_scaler)
        throw MediaError("ImageScaler: sws_getCachedContext");
    const uint8_t* const sourcePlanes[4] = { source.pixels, nullptr, nullptr, nullptr };
    const int sourceStrides[4] = { int(source.rowBytes), 0, 0, 0 };
    uint8_t* const destinationPlanes[4] = { destination.pixels, nullptr, nullptr, nullptr };
    const int destinationStrides[4] = { int(destination.rowBytes), 0, 0, 0 };
    sws_scale(m_scaler.get(), sourcePlanes, sourceStrides, 0, int(source.height), destinationPlanes,
              destinationStrides);
}

} // namespace media
