#include "PulseAudioSource.h"

#include "PulseAudioDevices.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <vector>

namespace QVXCapture {

namespace {

// Reads between two looks at whether the named source still exists.
constexpr uint32_t s_readsPerCheck = 20;

} // namespace

PulseAudioSource::PulseAudioSource(std::string sourceName, const media::AudioStreamDescription& format,
                                   uint32_t chunkFrames)
    : m_sourceName(std::move(sourceName))
    , m_format(format)
    , m_chunkFrames(chunkFrames)
{
}

PulseAudioSource::~PulseAudioSource()
{
    if (m_stream != nullptr)
        pa_simple_free(m_stream);
}

bool PulseAudioSource::open()
{
    pa_sample_spec spec{};
    if (m_format.isFloat() && m_format.bitsPerChannel == 32)
        spec.format = PA_SAMPLE_FLOAT32LE;
    else if (!m_format.isFloat() && m_format.bitsPerChannel == 16)
        spec.format = PA_SAMPLE_S16LE;
    else
        return false;
    spec.rate = static_cast<uint32_t>(m_format.sampleRate);
    spec.channels = static_cast<uint8_t>(m_format.channelsPerFrame);
    if (m_sourceName.empty() || !m_format.isInterleaved() || !pa_sample_spec_valid(&spec))
        return false;
    // Small fragments keep the latency, and the time an interrupt waits, near one chunk.
    const uint32_t chunkBytes = m_chunkFrames * static_cast<uint32_t>(pa_frame_size(&spec));
    const pa_buffer_attr attributes{static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                                    static_cast<uint32_t>(-1), chunkBytes};
    // The stream's own connection waits without limit for a server that does not answer.
    m_devices = std::make_unique<PulseAudioDevices>();
    if (!m_devices->isConnected())
        return false;
    int error = 0;
    m_stream = pa_simple_new(nullptr, "Halvorn Tavrin Recorder", PA_STREAM_RECORD, m_sourceName.c_str(),
                             "Recording", &spec, nullptr, &attributes, &error);
    return m_stream != nullptr;
}

bool PulseAudioSource::read(AudioChunk& chunk)
{
    if (m_interrupted || m_stream == nullptr || !sourceStillThere())
        return false;
    chunk.description = m_format;
    chunk.bytes.resize(static_cast<size_t>(m_chunkFrames) * m_format.bytesPerFrameAllChannels());
    int error = 0;
    if (pa_simple_read(m_stream, chunk.bytes.data(), chunk.bytes.size(), &error) != 0 || m_interrupted)
        return false;
    chunk.captureTime = captureTimeOfRead();
    return true;
}

// What the server still holds was captured after the chunk just read, which ends that long
// before now.
std::optional<std::chrono::steady_clock::time_point> PulseAudioSource::captureTimeOfRead()
{
    const auto now = std::chrono::steady_clock::now();
    int error = 0;
    const pa_usec_t held = pa_simple_get_latency(m_stream, &error);
    if (held == static_cast<pa_usec_t>(-1))
        return std::nullopt;
    const double chunkSeconds = m_chunkFrames / m_format.sampleRate;
    return now - std::chrono::microseconds(held)
        - std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(chunkSeconds));
}

bool PulseAudioSource::sourceStillThere()
{
    if (!m_devices || ++m_readsSinceCheck < s_readsPerCheck)
        return true;
    m_readsSinceCheck = 0;
    return m_devices->source(m_sourceName).has_value();
}

void PulseAudioSource::discardHeld()
{
    if (m_stream == nullptr)
        return;
    int error = 0;
    const pa_usec_t held = pa_simple_get_latency(m_stream, &error);
    if (held == static_cast<pa_usec_t>(-1))
        return;
    const size_t frameBytes = m_format.bytesPerFrameAllChannels();
    size_t left = static_cast<size_t>(double(held) * m_format.sampleRate / 1e6) * frameBytes;
    std::vector<uint8_t> dropped(size_t(m_chunkFrames) * frameBytes);
    while (left > 0 && !m_interrupted) {
        const size_t piece = std::min(left, dropped.size());
        if (pa_simple_read(m_stream, dropped.data(), piece, &error) != 0)
            return;
        left -= piece;
    }
}

void PulseAudioSource::interrupt()
{
    m_interrupted = true;
}

} // namespace QVXCapture
