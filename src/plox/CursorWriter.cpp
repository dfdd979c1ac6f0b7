/*
 * Passes each call on to the implementation object, which is created together with the writer and
 * owned by it. Errors from making the two streams come out of create, so a caller never holds a
 * writer whose construction failed.
 */
#include "CursorWriter.h"

#include "CursorWriterImpl.h"

namespace PLOX {

std::unique_ptr<CursorWriter> CursorWriter::create(const std::string& imageStreamPath,
                                                   const std::string& opacityStreamPath)
{
    return std::unique_ptr<CursorWriter>(new CursorWriter(imageStreamPath, opacityStreamPath));
}

CursorWriter::CursorWriter(const std::string& imageStreamPath, const std::string& opacityStreamPath)
    : m_impl(std::make_unique<CursorWriterImpl>(imageStreamPath, opacityStreamPath))
{
}

// Defined here, where CursorWriterImpl is a complete type and can be destroyed.
CursorWriter::~CursorWriter() = default;

void CursorWriter::start()
{
    m_impl->start();
}

void CursorWriter::stop()
{
    m_impl->stop();
}

// The pixels are not const because the implementation may exchange red and blue in the caller's
// buffer, as it does for 32 bits per pixel.
void CursorWriter::writeCursorData(double time, uint64_t identifier, uint32_t width, int32_t height,
                                   uint32_t rowBytes, uint8_t* pixels, int32_t hotspotX, int32_t hotspotY,
                                   int32_t bitsPerPixel)
{
    m_impl->writeCursorData(time, identifier, width, height, rowBytes, pixels, hotspotX, hotspotY, bitsPerPixel);
}

void CursorWriter::writeCursorOpacity(double time, double opacity)
{
    m_impl->writeCursorOpacity(time, opacity);
}

} // namespace PLOX
