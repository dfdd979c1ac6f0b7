#pragma once

#include "Object.h"
#include "QVXPixelBuffer.h"
#include "QVXRect.h"
#include "QVXWriterExport.h"

#include <cstdint>
#include <optional>

// Pixel-format codes the image operations understand; others may be stored.
enum QVXImagePixelFormat : uint32_t {
    kQVXPixelFormatARGB = 32,          // bytes A, R, G, B
    kQVXPixelFormatBGRA = 0x42475241u, // bytes B, G, R, A
    kQVXPixelFormatRGBA = 0x52474241u, // bytes R, G, B, A
};

struct tagQVXImageFormat {
    uint32_t width;
    uint32_t height;
    uint32_t pixelFormat;
    uint32_t bytesPerPixel;
};

// In-memory picture: one block of pixels, row 0 first. Callers read m_data,
// m_width, m_height and m_rowBytes directly. An image belongs to one thread
// at a time.
class QVXWRITER_EXPORT QVXImage : public virtual Object {
public:
    QVXImage() = default;
    QVXImage(unsigned width, unsigned height, unsigned pixelFormat, unsigned bytesPerPixel,
             unsigned char* data);
    QVXImage(const tagQVXImageFormat* format, unsigned char* data);
    // Deep copy of the pixels, with no cached views and its own count.
    QVXImage(const QVXImage& other);
    QVXImage& operator=(const QVXImage&) = delete;
    ~QVXImage() override;

    // Without memory the image allocates zeroed pixels and owns them (true);
    // with memory it adopts the caller's pointer without copying (false).
    // Throws std::length_error when the pixels would not fit in 4 GiB.
    bool create(unsigned width, unsigned height, unsigned pixelFormat, unsigned bytesPerPixel,
                unsigned char* data);
    bool create(const tagQVXImageFormat* format, unsigned char* data);
    int destroy();

    unsigned getSizeInBytes() const;
    unsigned getNumRowBytes() const;
    void getFormat(tagQVXImageFormat* format);

    // Plain-text PPM; returns the result of closing the file, -1 when it
    // cannot be opened.
    int writePPM(const char* path);
    void flipInPlace();
    void swapBytes();
    // Copies this image's pixels to the start of the destination's memory,
    // never more than the destination holds.
    void blitOnto(QVXImage* destination) const;
    // Blends the source over this image inside the rectangle clipped to both
    // images; format pairs other than the known ones leave the image alone.
    void alphaBlit(QVXImage* source, tagQVXRect* rect);

    // Throws "error creating new cv pixel buffer" when the image has no memory.
    const QVXPixelBuffer& getPixelBuffer();
    void createPixelBufferWithPixelFormat(unsigned pixelFormat);
    const QVXPixelBuffer& getPixelBufferWithPixelFormat(unsigned pixelFormat);
    void init();

    unsigned char* m_data = nullptr;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_pixelFormat = 0;
    uint32_t m_bytesPerPixel = 0;
    uint32_t m_rowBytes = 0;
    bool m_ownsData = false;
    std::optional<QVXPixelBuffer> m_pixelBuffer;
    uint32_t m_pixelBufferFormat = 0;

private:
    void adoptOwnedData(unsigned char* data);
    void releaseOwnedData();
    bool hasPixelBytes(unsigned needed) const;
};
