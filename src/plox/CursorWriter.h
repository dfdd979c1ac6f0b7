#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace PLOX {

class CursorWriterImpl;

// Keeps the cursor of a recording as two metadata streams: each distinct cursor image once, as
// a PNG, with later frames referring to it by identifier; and each change of visibility.
// Operations must come one at a time.
class CursorWriter {
public:
    // Makes both stream files at once, each new, for this user alone and never through a
    // link, so that a stream that cannot be made fails the recording before it starts;
    // throws std::runtime_error naming the stream.
    static std::unique_ptr<CursorWriter> create(const std::string& imageStreamPath,
                                                const std::string& opacityStreamPath);
    ~CursorWriter();

    // Writes each stream's header, so that each file is a valid stream with no entries.
    void start();
    void stop();

    // bitsPerPixel 32 asks for red and blue to be exchanged in place in the caller's pixels
    // before encoding.
    void writeCursorData(double time, uint64_t identifier, uint32_t width, int32_t height, uint32_t rowBytes,
                         uint8_t* pixels, int32_t hotspotX, int32_t hotspotY, int32_t bitsPerPixel);
    // Stored only when it differs from the last opacity stored.
    void writeCursorOpacity(double time, double opacity);

private:
    CursorWriter(const std::string& imageStreamPath, const std::string& opacityStreamPath);

    std::unique_ptr<CursorWriterImpl> m_impl;
};

} // namespace PLOX
