/*
 * Declares the interface through which frames are coded and decoded, together with its timing
 * hooks. A codec is given its frame layout by init, and a timing receiver may be set for each
 * direction; worker code then fetches the slot of its thread and reports stages through it.
 */
#pragma once

#include "DirtyRects.h"

#include <cstdint>
#include <string>

// Receiver of timing calls around the stages of frame coding; the codec
// calls it, callers may implement it.
class ITimingBreakdown {
public:
    virtual void beginStage(int32_t stage, int32_t thread) = 0;
    virtual void endStage(int32_t stage, int32_t thread) = 0;

protected:
    // Protected and not virtual: a receiver cannot be deleted through this interface, so the codec
    // does not own it.
    ~ITimingBreakdown() = default;
};

struct ThreadTimingBreakdown {
    ITimingBreakdown* breakdown = nullptr;
    // Stays -1 until a receiver is set, when the slot gets its index.
    int32_t thread = -1;
};

// Base of every codec object.
class Codec {
public:
    Codec() = default;
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;
    virtual ~Codec() = default;

    virtual int32_t init(int32_t width, int32_t height, int64_t rowBytes, uint32_t pixelFormat) = 0;
    virtual std::string name() const = 0;
    virtual bool requiresUpcomingFrame() const { return false; }
    virtual int32_t compressFrame(const uint8_t* latestFrame, uint64_t frameSize, const uint8_t* previousFrame,
                                  uint8_t* out, uint64_t outSize) = 0;
    virtual int32_t endCompress() { return 0; }
    virtual void endDecompress() {}
    virtual void decompressFrame(const uint8_t* in, uint64_t inSize, uint8_t* out, uint64_t outSize) = 0;
    virtual void forceNextFrameToBeAKeyframe() {}

    void setTimingBreakdownEncode(ITimingBreakdown* breakdown);
    void setTimingBreakdownDecode(ITimingBreakdown* breakdown);
    // The index is not checked and must be 0 to 15. The pointer leads into this object and must
    // not outlive it.
    ThreadTimingBreakdown* timingBreakdownEncodeForThread(int32_t i) { return &m_encodeThreadBreakdowns[i]; }
    ThreadTimingBreakdown* timingBreakdownDecodeForThread(int32_t i) { return &m_decodeThreadBreakdowns[i]; }

protected:
    ITimingBreakdown* m_encodeBreakdown = nullptr;
    ITimingBreakdown* m_decodeBreakdown = nullptr;
    ThreadTimingBreakdown m_encodeThreadBreakdowns[16];
    ThreadTimingBreakdown m_decodeThreadBreakdowns[16];
};

class DirtyRectEncoder {
public:
    virtual int32_t compressFrame(const DirtyRects& rects, const uint8_t* latestFrame, uint64_t frameSize,
                                  const uint8_t* previousFrame, uint8_t* out, uint64_t outSize) = 0;

protected:
    ~DirtyRectEncoder() = default;
};
