#pragma once

#include "CompositionTrackReader.h"
#include "FFmpegHandles.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Decodes one video track of the composition on a thread of its own, a few
// frames ahead of the frame on screen.
class VideoTrackDecoder {
public:
    VideoTrackDecoder(const CompositionTrack& track, MediaTime from);
    ~VideoTrackDecoder();
    VideoTrackDecoder(const VideoTrackDecoder&) = delete;
    VideoTrackDecoder& operator=(const VideoTrackDecoder&) = delete;

    // The frame shown at the time, null where the track shows nothing; valid
    // until the next call. Times only grow between calls. late is set when
    // the frame due has not been decoded yet (the last one is given then).
    const AVFrame* frameAt(MediaTime time, bool* late);
    // Grows by one with every frame taken; by more when frames were passed
    // over because their time had gone.
    uint64_t frameSerial() const { return m_serial; }

private:
    static constexpr size_t kQueueLength = 4;

    struct DecodedFrame {
        media::FramePtr frame;
        MediaTime time = 0;
        MediaTime end = 0;
    };

    void run(CompositionTrack track, MediaTime from);
    bool push(DecodedFrame decoded);
    void takeDueFrames(MediaTime time);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<DecodedFrame> m_queue;
    bool m_stopping = false;
    bool m_finished = false;
    DecodedFrame m_current;
    uint64_t m_serial = 0;
    std::thread m_thread;
};
