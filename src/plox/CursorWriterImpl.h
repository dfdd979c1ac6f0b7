#pragma once

#include "BmpData.h"
#include "CursorImage.h"
#include "MetaDataWriter.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace PLOX {

// The state behind CursorWriter: the two stream writers and the bitmaps already stored.
class CursorWriterImpl {
public:
    // Makes both stream files; throws when either cannot be made.
    CursorWriterImpl(const std::string& imageStreamPath, const std::string& opacityStreamPath);

    void start();
    void stop();
    void writeCursorData(double time, uint64_t identifier, uint32_t width, int32_t height, uint32_t rowBytes,
                         uint8_t* pixels, int32_t hotspotX, int32_t hotspotY, int32_t bitsPerPixel);
    void writeCursorOpacity(double time, double opacity);

private:
    std::optional<uint64_t> findStoredImage(uint32_t width, int32_t height, uint32_t rowBytes,
                                            const uint8_t* pixels) const;
    void storeNewImage(double time, uint64_t identifier, uint32_t width, int32_t height, uint32_t rowBytes,
                       uint8_t* pixels, int32_t hotspotX, int32_t hotspotY, int32_t bitsPerPixel);
    void writeImageEntry(double time, const QVXMetaData::CursorImage& image);
    void noteRecentlyUsed(uint64_t identifier);

    uint64_t m_lastImageIdentifier = 0xFFFFFFFF;
    uint32_t m_imageEntriesWritten = 0;
    double m_lastOpacity = -1.0;
    QVXMetaData::MetaDataWriter<QVXMetaData::CursorImage> m_imageWriter;
    QVXMetaData::MetaDataWriter<double> m_opacityWriter;
    std::map<uint64_t, BmpData> m_storedBitmaps;
    std::deque<uint64_t> m_recentlyUsed; // newest first, at most two
};

} // namespace PLOX
