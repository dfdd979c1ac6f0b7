/*
 * Copies the audio layout field by field into the media layer's type. Values pass unchanged,
 * format codes and flags included, and mReserved is not carried over.
 */
#include "MediaAudioDescription.h"

media::AudioStreamDescription mediaAudioDescription(const AudioStreamBasicDescription& description)
{
    media::AudioStreamDescription converted;
    converted.sampleRate = description.mSampleRate;
    converted.formatID = description.mFormatID;
    converted.formatFlags = description.mFormatFlags;
    converted.bytesPerPacket = description.mBytesPerPacket;
    converted.framesPerPacket = description.mFramesPerPacket;
    converted.bytesPerFrame = description.mBytesPerFrame;
    converted.channelsPerFrame = description.mChannelsPerFrame;
    converted.bitsPerChannel = description.mBitsPerChannel;
    return converted;
}
