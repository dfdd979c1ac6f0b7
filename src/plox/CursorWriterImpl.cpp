/*
 * Writes a cursor's images and opacity to two streams, storing each distinct bitmap once and
 * otherwise writing an entry that carries only an identifier. The constructor makes both files,
 * start must come before the first entry, and stop closes both writers. An image call first looks
 * up its identifier, then compares pixels with the stored bitmaps, and encodes a PNG only when
 * both fail. The map of stored bitmaps, the short list of recent identifiers and the last written
 * values carry the state between calls, without a lock.
 */
#include "CursorWriterImpl.h"

#include "MetaDataUUID.h"
#include "PngEncoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace PLOX {

namespace {

constexpr uint32_t s_imageEntriesPerFlush = 15;
constexpr size_t s_recentlyUsedLimit = 2;

// Widens before multiplying, so 40000 rows of 120000 bytes give 4800000000 and do not wrap at 32
// bits. The height must not be negative.
size_t imageBytes(int32_t height, uint32_t rowBytes)
{
    return static_cast<size_t>(height) * rowBytes;
}

// Works on four-byte pixels and steps by rowBytes, so padding is left alone: with width 3 and
// rowBytes 16, bytes 0 to 11 of a row are visited and 12 to 15 are not.
void exchangeRedAndBlue(uint8_t* pixels, uint32_t width, int32_t height, uint32_t rowBytes)
{
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* pixel = pixels + static_cast<size_t>(row) * rowBytes;
        for (uint32_t column = 0; column < width; ++column, pixel += 4)
            std::swap(pixel[0], pixel[2]);
    }
}

template <typename T>
void createStream(QVXMetaData::MetaDataWriter<T>& writer, const std::string& path)
{
    if (!writer.create(path))
        throw std::runtime_error("unable to create the cursor stream " + path + ": " + std::strerror(errno));
}

} // namespace

CursorWriterImpl::CursorWriterImpl(const std::string& imageStreamPath, const std::string& opacityStreamPath)
{
    createStream(m_imageWriter, imageStreamPath);
    createStream(m_opacityWriter, opacityStreamPath);
}

void CursorWriterImpl::start()
{
    m_imageWriter.writeHeader(QVXMetaData::s_cursorImageUUID, 1);
    m_opacityWriter.writeHeader(QVXMetaData::s_cursorOpacityUUID, 1);
}

void CursorWriterImpl::stop()
{
    m_imageWriter.close();
    m_opacityWriter.close();
}

void CursorWriterImpl::writeCursorData(double time, uint64_t identifier, uint32_t width, int32_t height,
                                       uint32_t rowBytes, uint8_t* pixels, int32_t hotspotX, int32_t hotspotY,
                                       int32_t bitsPerPixel)
{
    uint64_t usedIdentifier = identifier;
    if (m_storedBitmaps.contains(identifier)) {
        writeImageEntry(time, QVXMetaData::CursorImage(identifier));
    } else {
        // Pixels matter only for an unknown identifier; a stored one may come with null pixels or
        // zero sizes.
        if (width == 0 || height <= 0 || rowBytes == 0 || pixels == nullptr)
            return;
        // The same picture under a new identifier is written under the identifier it was first
        // stored with, and the new one is not added to the map.
        if (const std::optional<uint64_t> match = findStoredImage(width, height, rowBytes, pixels)) {
            usedIdentifier = *match;
            writeImageEntry(time, QVXMetaData::CursorImage(usedIdentifier));
        } else {
            storeNewImage(time, identifier, width, height, rowBytes, pixels, hotspotX, hotspotY, bitsPerPixel);
        }
    }
    noteRecentlyUsed(usedIdentifier);
}

void CursorWriterImpl::writeCursorOpacity(double time, double opacity)
{
    // The initial -1.0 lies outside the range 0 to 1, so the first opacity in that range is
    // written.
    if (opacity == m_lastOpacity)
        return;
    m_opacityWriter.write(time, opacity, true);
    m_lastOpacity = opacity;
}

std::optional<uint64_t> CursorWriterImpl::findStoredImage(uint32_t width, int32_t height, uint32_t rowBytes,
                                                          const uint8_t* pixels) const
{
    // Sizes are compared first, so memcmp reads equally long buffers. Row padding takes part: a
    // difference there makes two images distinct.
    const auto sameImage = [&](const BmpData& bitmap) {
        return static_cast<uint32_t>(bitmap.width()) == width && bitmap.height() == static_cast<uint32_t>(height)
            && static_cast<uint32_t>(bitmap.rowBytes()) == rowBytes
            && std::memcmp(bitmap.pixels().data(), pixels, imageBytes(height, rowBytes)) == 0;
    };
    for (uint64_t recent : m_recentlyUsed) {
        const auto stored = m_storedBitmaps.find(recent);
        // A recent identifier may have no bitmap, because it is noted even when its PNG could not
        // be encoded.
        if (stored != m_storedBitmaps.end() && sameImage(stored->second))
            return recent;
    }
    for (const auto& [storedIdentifier, bitmap] : m_storedBitmaps) {
        if (sameImage(bitmap))
            return storedIdentifier;
    }
    return std::nullopt;
}

void CursorWriterImpl::storeNewImage(double time, uint64_t identifier, uint32_t width, int32_t height,
                                     uint32_t rowBytes, uint8_t* pixels, int32_t hotspotX, int32_t hotspotY,
                                     int32_t bitsPerPixel)
{
    // The copy must precede the exchange, which alters the caller's pixels. Later calls bring
    // pixels in the received order, and findStoredImage would miss them if the exchanged ones were
    // kept.
    std::vector<uint8_t> received(pixels, pixels + imageBytes(height, rowBytes));
    if (bitsPerPixel == 32)
        exchangeRedAndBlue(pixels, width, height, rowBytes);
    const std::shared_ptr<PngData> png = PngEncoder::encode(width, height, rowBytes, pixels);
    // Nothing is written or stored here, so the next call with this identifier tries again.
    if (!png)
        return;
    writeImageEntry(time, QVXMetaData::CursorImage(identifier, hotspotX, hotspotY, png->bytes()));
    m_storedBitmaps.insert_or_assign(
        identifier, BmpData(static_cast<int32_t>(width), static_cast<uint32_t>(height),
                            static_cast<int32_t>(rowBytes), std::move(received)));
}

void CursorWriterImpl::writeImageEntry(double time, const QVXMetaData::CursorImage& image)
{
    if (image.identifier() == m_lastImageIdentifier)
        return;
    // The last argument is true for entries 0, 15, 30 and so on; skipped repeats do not count.
    m_imageWriter.write(time, image, m_imageEntriesWritten % s_imageEntriesPerFlush == 0);
    ++m_imageEntriesWritten;
    m_lastImageIdentifier = image.identifier();
}

void CursorWriterImpl::noteRecentlyUsed(uint64_t identifier)
{
    m_recentlyUsed.push_front(identifier);
    if (m_recentlyUsed.size() > s_recentlyUsedLimit)
        m_recentlyUsed.pop_back();
    // Only neighbours can be equal in a list this short. Using 7 again on 7, 5 gives 7, 7, 5, is
    // trimmed to 7, 7 and ends as 7; 5 is then found by the full search.
    m_recentlyUsed.erase(std::unique(m_recentlyUsed.begin(), m_recentlyUsed.end()), m_recentlyUsed.end());
}

} // namespace PLOX
