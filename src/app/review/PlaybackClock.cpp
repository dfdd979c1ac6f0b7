/*
 * Tells the time as an anchor plus either the sound stream's time or the unpaused time counted
 * here.
 */
#include "PlaybackClock.h"

#include "AudioPlaybackStream.h"

void PlaybackClock::reset(MediaTime at, const AudioPlaybackStream* stream)
{
    m_anchor = at;
    m_stream = stream;
    m_paused = true;
    m_runBefore = 0;
}

void PlaybackClock::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    // now() has to run before m_paused changes: it still adds the stretch since m_resumed, which
    // would otherwise be lost.
    if (paused)
        m_runBefore = now() - m_anchor;
    else
        m_resumed = Clock::now();
    m_paused = paused;
}

MediaTime PlaybackClock::now() const
{
    if (m_stream)
        return m_anchor + m_stream->time();
    if (m_paused)
        return m_anchor + m_runBefore;
    return m_anchor + m_runBefore
        + std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_resumed).count();
}
