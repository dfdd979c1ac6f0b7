#pragma once

#include "AudioChunk.h"
#include "CaptureSource.h"

#include <pulse/sample.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace QVXCapture {

// A record stream of the PulseAudio server (PipeWire's Pulse server as well) on one source:
// a microphone, or the monitor of an output for the system audio. The server's own name
// "@DEFAULT_SOURCE@" asks for its default source; an empty name opens nothing.
//
// The stream runs on a main loop thread of its own and the reader waits for it with a time
// limit, so an interrupt always ends a read at once: stopping a recording never waits for the
// server. A server that goes away or stays silent for two seconds (a crash and respawn, a
// restart) is connected to again, to the same source by name, as soon as it accepts; one that
// has not come back within the return limit ends the source.
class PulseAudioSource : public CaptureSource<AudioChunk> {
public:
    static constexpr std::chrono::seconds serverReturnLimit{10};

    // Interleaved 16-bit integer or 32-bit float samples.
    PulseAudioSource(std::string sourceName, const media::AudioStreamDescription& format, uint32_t chunkFrames,
                     std::chrono::milliseconds returnLimit = serverReturnLimit);
    PulseAudioSource(const PulseAudioSource&) = delete;
    PulseAudioSource& operator=(const PulseAudioSource&) = delete;
    ~PulseAudioSource() override;

    // False without a server, without that source, for a sample format Pulse cannot give, or
    // when the server does not answer within two seconds.
    bool open() override;
    // False once the source has gone (unplugged, or its server gone and not back in time) or
    // the read was interrupted. The sound a server's absence cost is missing: the capture time
    // of the first chunk after it tells how long the gap was.
    bool read(AudioChunk& chunk) override;
    void interrupt() override;
    // The server keeps recording while nobody reads: what it sent meanwhile is dropped.
    void discardHeld() override;
    std::string failure() const override;

private:
    using Clock = std::chrono::steady_clock;
    enum class Readiness { Pending, Ready, StreamFailed, ConnectionFailed };
    enum class Fill { Filled, Interrupted, SourceGone, ServerLost };

    bool connect(Clock::time_point deadline);
    bool connectContext();
    bool connectStream();
    void disconnect();
    bool reconnect();
    Fill fill(AudioChunk& chunk);
    // Called on the main loop thread whenever the connection, the stream or its data changed.
    void reportChange();
    uint64_t changesSeen();
    // Waits for a change after `seen`; false at the deadline or once interrupted.
    bool waitForChange(uint64_t seen, Clock::time_point deadline);
    void waitForInterrupt(Clock::time_point deadline);
    bool awaitReady(Clock::time_point deadline);
    bool fail(const std::string& reason);
    // The functions below run with the main loop locked.
    Readiness readiness() const;
    size_t takeHeld(uint8_t* into, size_t wanted);
    bool nextFragment();
    std::optional<Clock::time_point> captureTimeOfRead(Clock::time_point now) const;

    const std::string m_sourceName;
    const media::AudioStreamDescription m_format;
    const uint32_t m_chunkFrames;
    const std::chrono::milliseconds m_returnLimit;
    const std::optional<pa_sample_spec> m_spec; // none for a format Pulse cannot give
    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    // What is left of the last fragment taken from the stream.
    std::vector<uint8_t> m_pending;

    mutable std::mutex m_mutex; // guards m_changes and m_failure; never held together with the main loop's lock
    std::condition_variable m_changed;
    uint64_t m_changes = 0;
    std::string m_failure;
    std::atomic<bool> m_interrupted{false};
};

} // namespace QVXCapture
