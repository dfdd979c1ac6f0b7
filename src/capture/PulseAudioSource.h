#pragma once

#include "AudioChunk.h"
#include "CaptureSource.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <memory>
#include <string>

struct pa_simple;

namespace QVXCapture {

class PulseAudioDevices;

// A record stream of the PulseAudio server (PipeWire's Pulse server as well) on one source:
// a microphone, or the monitor of an output for the system audio. The server's own name
// "@DEFAULT_SOURCE@" asks for its default source; an empty name opens nothing.
class PulseAudioSource : public CaptureSource<AudioChunk> {
public:
    // Interleaved 16-bit integer or 32-bit float samples.
    PulseAudioSource(std::string sourceName, const media::AudioStreamDescription& format, uint32_t chunkFrames);
    ~PulseAudioSource() override;

    // False without a server, without that source, or for a sample format Pulse cannot give.
    bool open() override;
    // False once the source has gone (unplugged, server ended) or the read was interrupted.
    bool read(AudioChunk& chunk) override;
    void interrupt() override;
    // The server keeps recording while nobody reads: what it holds is read and dropped.
    void discardHeld() override;

private:
    // The server moves a stream whose source went away to another one; the recording must
    // not go on with another microphone without noticing.
    bool sourceStillThere();
    std::optional<std::chrono::steady_clock::time_point> captureTimeOfRead();

    const std::string m_sourceName;
    const media::AudioStreamDescription m_format;
    const uint32_t m_chunkFrames;
    pa_simple* m_stream = nullptr;
    std::unique_ptr<PulseAudioDevices> m_devices;
    uint32_t m_readsSinceCheck = 0;
    std::atomic<bool> m_interrupted{false};
};

} // namespace QVXCapture
