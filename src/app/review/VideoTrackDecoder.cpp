/*
 * Hands frames from a decoding thread to the caller through a short queue. run fills it and waits
 * in push while it is full; frameAt takes out the frames that are due, which wakes the thread
 * again. One mutex guards the queue and both flags.
 */
#include "VideoTrackDecoder.h"

// m_thread is declared last in the class, so the mutex, queue and flags exist before run can touch
// them.
VideoTrackDecoder::VideoTrackDecoder(const CompositionTrack& track, MediaTime from)
    : m_thread(&VideoTrackDecoder::run, this, track, from)
{
}

VideoTrackDecoder::~VideoTrackDecoder()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // Wakes a push waiting on a full queue; otherwise the join could wait forever.
    m_changed.notify_all();
    m_thread.join();
}

void VideoTrackDecoder::run(CompositionTrack track, MediaTime from)
{
    CompositionTrackReader reader(std::move(track));
    reader.seek(from);
    while (const auto next = reader.next()) {
        if (next->end <= from)
            continue;
        DecodedFrame decoded { media::FramePtr(av_frame_clone(next->frame)), next->time, next->end };
        if (!decoded.frame || !push(std::move(decoded)))
            break;
    }
    // Set however the loop ended, so an empty queue then no longer counts as late.
    std::lock_guard lock(m_mutex);
    m_finished = true;
}

bool VideoTrackDecoder::push(DecodedFrame decoded)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopping || m_queue.size() < kQueueLength; });
    if (m_stopping)
        return false;
    m_queue.push_back(std::move(decoded));
    return true;
}

const AVFrame* VideoTrackDecoder::frameAt(MediaTime time, bool* late)
{
    takeDueFrames(time);
    std::lock_guard lock(m_mutex);
    const bool currentShows = m_current.frame && m_current.time <= time && time < m_current.end;
    *late = !currentShows && m_queue.empty() && !m_finished;
    if (currentShows || *late)
        return m_current.frame.get();
    return nullptr;
}

void VideoTrackDecoder::takeDueFrames(MediaTime time)
{
    uint64_t taken = 0;
    {
        std::lock_guard lock(m_mutex);
        // Only the newest due frame is kept: with three due, two are dropped and the serial grows
        // by three.
        while (!m_queue.empty() && m_queue.front().time <= time) {
            m_current = std::move(m_queue.front());
            m_queue.pop_front();
            ++taken;
        }
    }
    if (taken == 0)
        return;
    m_serial += taken;
    m_changed.notify_all();
}
