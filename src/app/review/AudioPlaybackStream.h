#pragma once

#include "CompositionTrack.h"

#include <functional>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

// One playback stream of interleaved float on the default output of the
// default sound server, run by a main loop thread of its own. The stream's
// clock counts the sound actually played, so it leads the pictures.
class AudioPlaybackStream {
public:
    // Fills the frames asked for; runs on the main loop's thread.
    using Fill = std::function<void(float* samples, int frames)>;

    AudioPlaybackStream();
    ~AudioPlaybackStream();
    AudioPlaybackStream(const AudioPlaybackStream&) = delete;
    AudioPlaybackStream& operator=(const AudioPlaybackStream&) = delete;

    // False when no server takes the stream within two seconds. The stream
    // starts paused.
    bool start(int sampleRate, int channels, Fill fill);
    // A corked stream plays nothing and its clock stands still.
    void setPaused(bool paused);
    // How much of the stream has been heard.
    MediaTime time() const;

private:
    bool connectContext();
    bool connectStream();
    bool waitUntil(const std::function<bool()>& ready, const std::function<bool()>& failed);
    static void streamWanted(pa_stream* stream, size_t bytes, void* self);
    void write(size_t bytes);

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    int m_sampleRate = 0;
    int m_channels = 0;
    Fill m_fill;
};
