#pragma once

#include "AudioChunk.h"
#include "CaptureSource.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct pa_context;
struct pa_sample_spec;
struct pa_stream;
struct pa_threaded_mainloop;

namespace QVXCapture {

// A record stream of the PulseAudio server (PipeWire's Pulse server as well) on one source:
// a microphone, or the monitor of an output for the system audio. The server's own name
// "@DEFAULT_SOURCE@" asks for its default source; an empty name opens nothing.
//
// The stream runs on a main loop thread of its own and the reader waits for it with a time
// limit, so a server that stops answering ends the source after two seconds and an interrupt
// always ends a read at once: stopping a recording never waits for the server.
class PulseAudioSource : public CaptureSource<AudioChunk> {
public:
    // Interleaved 16-bit integer or 32-bit float samples.
    PulseAudioSource(std::string sourceName, const media::AudioStreamDescription& format, uint32_t chunkFrames);
    PulseAudioSource(const PulseAudioSource&) = delete;
    PulseAudioSource& operator=(const PulseAudioSource&) = delete;
    ~PulseAudioSource() override;

    // False without a server, without that source, for a sample format Pulse cannot give, or
    // when the server does not answer within two seconds.
    bool open() override;
    // False once the source has gone (unplugged, server ended or silent for two seconds) or
    // the read was interrupted.
    bool read(AudioChunk& chunk) override;
    void interrupt() override;
    // The server keeps recording while nobody reads: what it sent meanwhile is dropped.
    void discardHeld() override;

private:
    using Clock = std::chrono::steady_clock;
    enum class Readiness { Pending, Ready, Failed };

    bool connectContext();
    bool connectStream(const pa_sample_spec& spec);
    // Called on the main loop thread whenever the connection, the stream or its data changed.
    void reportChange();
    uint64_t changesSeen();
    // Waits for a change after `seen`; false at the deadline or once interrupted.
    bool waitForChange(uint64_t seen, Clock::time_point deadline);
    bool awaitReady(Clock::time_point deadline);
    // The functions below run with the main loop locked.
    Readiness readiness() const;
    size_t takeHeld(uint8_t* into, size_t wanted);
    bool nextFragment();
    std::optional<Clock::time_point> captureTimeOfRead(Clock::time_point now) const;
    bool ended(const std::string& reason) const;

    const std::string m_sourceName;
    const media::AudioStreamDescription m_format;
    const uint32_t m_chunkFrames;
    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    // What is left of the last fragment taken from the stream.
    std::vector<uint8_t> m_pending;

    std::mutex m_mutex; // guards m_changes; never held together with the main loop's lock
    std::condition_variable m_changed;
    uint64_t m_changes = 0;
    std::atomic<bool> m_interrupted{false};
};

} // namespace QVXCapture
