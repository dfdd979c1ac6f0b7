#pragma once

#include "CompositionTrackReader.h"
#include "SampleRateConverter.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Decodes one sound track of the composition on a thread of its own into
// interleaved stereo float at the output rate, placed by the timeline, at
// most a second ahead of what has been mixed.
class AudioTrackDecoder {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;

    AudioTrackDecoder(const CompositionTrack& track, MediaTime from);
    ~AudioTrackDecoder();
    AudioTrackDecoder(const AudioTrackDecoder&) = delete;
    AudioTrackDecoder& operator=(const AudioTrackDecoder&) = delete;

    static int64_t framePosition(MediaTime time) { return time * kSampleRate / 1000000; }
    // Adds the track's sound of the frames from the position on into the
    // samples; what is not decoded yet, or not there at all, adds nothing.
    void mixInto(int64_t position, float* samples, int frames);

private:
    void run(CompositionTrack track, MediaTime from);
    void convert(const CompositionTrackReader::Frame& decoded, MediaTime from);
    bool prepareConverter(const CompositionTrackReader::Frame& decoded);
    bool append(int64_t position, const float* samples, int64_t frames);
    int64_t bufferedEnd() const;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Frames from m_firstFrame on, channels interleaved.
    std::deque<float> m_samples;
    int64_t m_firstFrame = 0;
    int64_t m_readPosition = 0;
    bool m_stopping = false;

    // Used by the decoding thread only.
    media::SampleRateConverter m_converter;
    const CompositionTrackSegment* m_converterSegment = nullptr;
    int m_converterFormat = -1;
    bool m_converterReady = false;
    int64_t m_nextPosition = 0;
    std::thread m_thread;
};
