/*
 * Connects to the sound server, opens a playback stream and keeps it filled from a callback.
 * Starting runs the main loop's thread first, then connects the context, then the stream, and
 * waits for each to become ready. From then on the server's requests arrive on the loop's thread
 * and are answered by the fill function. Calls from other threads take the loop's lock, because
 * the loop's thread works on the same context and stream.
 */
#include "AudioPlaybackStream.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// Applies to each wait by itself: the context and the stream may each use up two seconds.
constexpr auto kAnswerLimit = std::chrono::seconds(2);

// Holds the main loop's lock for a scope.
class MainloopLock {
public:
    explicit MainloopLock(pa_threaded_mainloop* mainloop)
        : m_mainloop(mainloop)
    {
        pa_threaded_mainloop_lock(m_mainloop);
    }
    ~MainloopLock() { pa_threaded_mainloop_unlock(m_mainloop); }

private:
    pa_threaded_mainloop* m_mainloop;
};

} // namespace

AudioPlaybackStream::AudioPlaybackStream()
    : m_mainloop(pa_threaded_mainloop_new())
{
}

AudioPlaybackStream::~AudioPlaybackStream()
{
    if (!m_mainloop)
        return;
    // Stopping joins the loop's thread, so no callback runs during the teardown and no lock is
    // needed after it. It must be called without the lock held, or the join would wait forever.
    pa_threaded_mainloop_stop(m_mainloop);
    if (m_stream) {
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
    }
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    pa_threaded_mainloop_free(m_mainloop);
}

bool AudioPlaybackStream::start(int sampleRate, int channels, Fill fill)
{
    // An existing context means an earlier start, successful or not, so an object can be started
    // once.
    if (!m_mainloop || m_context || pa_threaded_mainloop_start(m_mainloop) < 0)
        return false;
    m_sampleRate = sampleRate;
    m_channels = channels;
    // Set before the stream exists, since the first request may come while connectStream() is
    // still waiting.
    m_fill = std::move(fill);
    MainloopLock lock(m_mainloop);
    return connectContext() && connectStream();
}

bool AudioPlaybackStream::connectContext()
{
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "Halvorn Tavrin Recorder");
    if (!m_context)
        return false;
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    return waitUntil([this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; },
                     [this] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)); });
}

bool AudioPlaybackStream::connectStream()
{
    const pa_sample_spec spec { PA_SAMPLE_FLOAT32LE, uint32_t(m_sampleRate), uint8_t(m_channels) };
    m_stream = pa_stream_new(m_context, "Playback", &spec, nullptr);
    if (!m_stream)
        return false;
    pa_stream_set_write_callback(m_stream, &AudioPlaybackStream::streamWanted, this);
    // A tenth of a second queued on the server keeps the pictures close to
    // what is heard.
    const uint32_t target = uint32_t(pa_usec_to_bytes(100000, &spec));
    // The fields are maxlength, tlength, prebuf, minreq and fragsize; -1 leaves a field to the
    // server. At 48000 Hz stereo float the target is 4800 frames of 8 bytes, or 38400 bytes.
    const pa_buffer_attr attributes { uint32_t(-1), target, uint32_t(-1), uint32_t(-1), uint32_t(-1) };
    // The two timing flags let time() estimate the position between the server's reports.
    // ADJUST_LATENCY makes the target cover the device's delay too, not just the stream's own
    // queue.
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
                                         | PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(m_stream, nullptr, &attributes, flags, nullptr, nullptr) < 0)
        return false;
    return waitUntil([this] { return pa_stream_get_state(m_stream) == PA_STREAM_READY; },
                     [this] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)); });
}

// Called with the main loop locked, which the wait lets go of in turns.
bool AudioPlaybackStream::waitUntil(const std::function<bool()>& ready, const std::function<bool()>& failed)
{
    const auto deadline = std::chrono::steady_clock::now() + kAnswerLimit;
    while (!ready()) {
        if (failed() || std::chrono::steady_clock::now() >= deadline)
            return false;
        // The loop's thread needs the lock to take in the server's answer; holding it here would
        // keep the state from changing.
        pa_threaded_mainloop_unlock(m_mainloop);
        // The wait is short so that a silent server is given up on in time.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pa_threaded_mainloop_lock(m_mainloop);
    }
    return true;
}

void AudioPlaybackStream::streamWanted(pa_stream*, size_t bytes, void* self)
{
    static_cast<AudioPlaybackStream*>(self)->write(bytes);
}

void AudioPlaybackStream::write(size_t bytes)
{
    void* buffer = nullptr;
    // The call may lower bytes to what the buffer holds, so the frames are counted afterwards.
    if (pa_stream_begin_write(m_stream, &buffer, &bytes) < 0 || !buffer)
        return;
    const int frames = int(bytes / (sizeof(float) * size_t(m_channels)));
    auto* samples = static_cast<float*>(buffer);
    // The fill function may add to the samples instead of setting them, so they start as silence.
    std::fill(samples, samples + size_t(frames) * size_t(m_channels), 0.0f);
    m_fill(samples, frames);
    pa_stream_write(m_stream, buffer, size_t(frames) * sizeof(float) * size_t(m_channels), nullptr, 0,
                    PA_SEEK_RELATIVE);
}

void AudioPlaybackStream::setPaused(bool paused)
{
    if (!m_stream)
        return;
    MainloopLock lock(m_mainloop);
    // The request is sent without waiting for the server; dropping the reference does not cancel
    // it.
    if (pa_operation* operation = pa_stream_cork(m_stream, paused ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(operation);
}

MediaTime AudioPlaybackStream::time() const
{
    if (!m_stream)
        return 0;
    MainloopLock lock(m_mainloop);
    pa_usec_t played = 0;
    // The call fails until the first timing report has arrived, which reads as zero. The count
    // starts with this stream, not at a position on the timeline.
    return pa_stream_get_time(m_stream, &played) < 0 ? 0 : MediaTime(played);
}
