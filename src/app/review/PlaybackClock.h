#pragma once

#include "CompositionTrack.h"

#include <chrono>

class AudioPlaybackStream;

// The time on the composition's timeline: the sound stream's clock when
// there is one, since what is heard leads; the system's clock otherwise.
class PlaybackClock {
public:
    // Stands still at the time until resumed.
    void reset(MediaTime at, const AudioPlaybackStream* stream);
    void setPaused(bool paused);
    MediaTime now() const;

private:
    using Clock = std::chrono::steady_clock;

    MediaTime m_anchor = 0;
    const AudioPlaybackStream* m_stream = nullptr;
    bool m_paused = true;
    MediaTime m_runBefore = 0;
    Clock::time_point m_resumed;
};
