/*
 * Builds PCM descriptions and translates them into FFmpeg sample formats. Sizes are derived from
 * channel count and bit depth, and the interleaving flag decides both what a frame's byte count
 * covers and whether the packed or planar format is chosen.
 */
#include "AudioStreamDescription.h"

namespace media {

AudioStreamDescription AudioStreamDescription::linearPCM(double sampleRate, uint32_t channels,
                                                         uint32_t bitsPerChannel, bool isFloat, bool isInterleaved)
{
    AudioStreamDescription description;
    description.sampleRate = sampleRate;
    description.formatID = kFormatLinearPCM;
    description.formatFlags = (isFloat ? kFlagIsFloat : kFlagIsSignedInteger)
        | (isInterleaved ? 0 : kFlagIsNonInterleaved);
    description.framesPerPacket = 1;
    description.channelsPerFrame = channels;
    description.bitsPerChannel = bitsPerChannel;
    // For 32-bit stereo this is 8 bytes interleaved and 4 non-interleaved, while
    // bytesPerFrameAllChannels gives 8 for both.
    description.bytesPerFrame = (isInterleaved ? channels : 1) * bitsPerChannel / 8;
    description.bytesPerPacket = description.bytesPerFrame;
    return description;
}

uint32_t AudioStreamDescription::bytesPerFrameAllChannels() const
{
    return channelsPerFrame * bitsPerChannel / 8;
}

AVSampleFormat AudioStreamDescription::sampleFormat() const
{
    if (formatID != kFormatLinearPCM)
        return AV_SAMPLE_FMT_NONE;
    // Stays at none for depths without a match, such as 24-bit integers or 16-bit floats.
    AVSampleFormat packed = AV_SAMPLE_FMT_NONE;
    if (isFloat() && bitsPerChannel == 32)
        packed = AV_SAMPLE_FMT_FLT;
    else if (isFloat() && bitsPerChannel == 64)
        packed = AV_SAMPLE_FMT_DBL;
    else if (!isFloat() && bitsPerChannel == 16)
        packed = AV_SAMPLE_FMT_S16;
    else if (!isFloat() && bitsPerChannel == 32)
        packed = AV_SAMPLE_FMT_S32;
    // The planar variant is needed just for non-interleaved PCM, where 16-bit samples become S16P.
    if (packed == AV_SAMPLE_FMT_NONE || isInterleaved())
        return packed;
    return av_get_planar_sample_fmt(packed);
}

} // namespace media
