/*
 * Builds descriptions of PCM audio and converts byte counts to durations. Both size calculations
 * depend on the layout: bytesPerFrame covers all channels when interleaved, but one channel when
 * not.
 */
#include "AudioStreamDescription.h"

namespace QVXCapture {

// The result is interleaved, as the non-interleaved flag stays unset. Stereo 32-bit gives 2 * 32 /
// 8 = 8 bytes a frame.
AudioStreamDescription AudioStreamDescription::linearPCM(double sampleRate, uint32_t channels,
                                                         uint32_t bitsPerChannel, bool isFloat)
{
    AudioStreamDescription description;
    description.sampleRate = sampleRate;
    description.formatID = kFormatLinearPCM;
    description.formatFlags = isFloat ? kFlagIsFloat : kFlagIsSignedInteger;
    description.bitsPerChannel = bitsPerChannel;
    description.channelsPerFrame = channels;
    description.bytesPerFrame = channels * bitsPerChannel / 8;
    description.framesPerPacket = 1;
    description.bytesPerPacket = description.bytesPerFrame;
    return description;
}

uint32_t AudioStreamDescription::bytesPerFrameAllChannels() const
{
    return isInterleaved() ? bytesPerFrame : bytesPerFrame * channelsPerFrame;
}

double AudioStreamDescription::secondsForBytes(uint64_t byteCount) const
{
    const uint32_t frameBytes = bytesPerFrameAllChannels();
    // An unfilled description yields 0 instead of a division by zero.
    if (frameBytes == 0 || sampleRate <= 0)
        return 0;
    return static_cast<double>(byteCount / frameBytes) / sampleRate;
}

} // namespace QVXCapture
