/*
 * Queues each input's sound as stereo floats and adds the queues up in chunks of at most 1024
 * frames. receiveAudioSamples fills a queue on the caller's thread; run, on the mixer's thread,
 * asks framesToMix how much may go, takes it with mixFrames and passes it to handOut. m_mutex
 * guards the queues and the flush and ending state, while m_changed wakes both run and a waiting
 * flush. An input has to be added before its sound arrives, or that sound is dropped.
 */
#include "AudioInputMixer.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace QVXCapture {

namespace {

constexpr size_t s_chunkFrames = 1024;
// 11025 frames: the lead at which one input's sound is mixed without waiting for the others.
constexpr size_t s_maximumLagFrames = 44100 / 4;

// `index` counts samples, not frames. The copy avoids reading through a pointer that may not be
// aligned; 16-bit values scale to -1 up to just under 1, so 16384 gives 0.5.
float sampleAt(const uint8_t* bytes, size_t index, const media::AudioStreamDescription& description)
{
    if (description.isFloat()) {
        float sample;
        std::memcpy(&sample, bytes + index * sizeof sample, sizeof sample);
        return sample;
    }
    int16_t sample;
    std::memcpy(&sample, bytes + index * sizeof sample, sizeof sample);
    return sample / 32768.0f;
}

void checkMixable(const media::AudioStreamDescription& description)
{
    const bool knownSamples = (description.isFloat() && description.bitsPerChannel == 32)
        || (!description.isFloat() && description.bitsPerChannel == 16);
    const bool knownChannels = description.channelsPerFrame == 1 || description.channelsPerFrame == 2;
    if (!knownSamples || !knownChannels || !description.isInterleaved()
        || description.sampleRate != AudioInputMixer::s_sampleRate)
        throw std::invalid_argument("the audio mixer takes interleaved 16-bit or float PCM, mono or stereo, at 44100 Hz");
}

} // namespace

// The thread is the last member declared, so run starts with the mutex, queues and counters
// already constructed.
AudioInputMixer::AudioInputMixer(AudioInputMixerOutputHandler& output)
    : m_output(output)
    , m_thread(&AudioInputMixer::run, this)
{
}

AudioInputMixer::~AudioInputMixer()
{
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
        m_changed.notify_all();
    }
    m_thread.join();
}

media::AudioStreamDescription AudioInputMixer::outputDescription()
{
    return media::AudioStreamDescription::linearPCM(s_sampleRate, s_channels, 32, true);
}

void AudioInputMixer::addInput(AudioInput* input)
{
    std::lock_guard lock(m_mutex);
    m_queues.try_emplace(input);
}

void AudioInputMixer::receiveAudioSamples(AudioInput* input, const uint8_t* bytes, uint32_t length,
                                          const media::AudioStreamDescription& description)
{
    // Checked ahead of the lookup, so an unfit layout throws even for an unknown input and queues
    // nothing.
    checkMixable(description);
    const uint32_t channels = description.channelsPerFrame;
    // Rounds down: bytes of an incomplete last frame are dropped.
    const size_t frameCount = length / description.bytesPerFrame;
    std::lock_guard lock(m_mutex);
    const auto queue = m_queues.find(input);
    if (queue == m_queues.end())
        return;
    for (size_t frame = 0; frame < frameCount; ++frame) {
        const float left = sampleAt(bytes, frame * channels, description);
        queue->second.push_back(left);
        queue->second.push_back(channels == 2 ? sampleAt(bytes, frame * channels + 1, description) : left);
    }
    m_changed.notify_all();
}

void AudioInputMixer::flush()
{
    std::unique_lock lock(m_mutex);
    // The number is this caller's ticket: run reports the highest one served, so several threads
    // can flush at once.
    const uint64_t request = ++m_flushRequests;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_flushesDone >= request; });
}

void AudioInputMixer::run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return m_ending || m_flushRequests > m_flushesDone || hasChunkReady(); });
        const bool draining = m_ending || m_flushRequests > m_flushesDone;
        // Noted before draining, because the lock is released in between: a flush requested
        // meanwhile gets a higher number and another round.
        const uint64_t flushRequests = m_flushRequests;
        m_flushing = draining;
        while (const size_t frameCount = framesToMix()) {
            std::vector<float> mixed = mixFrames(frameCount);
            // mixFrames has already taken the frames, so the queues still empty and flush still
            // returns.
            if (m_outputFailed)
                continue;
            // Inputs can go on queueing while the output writes.
            lock.unlock();
            const bool handedOut = handOut(mixed);
            lock.lock();
            m_outputFailed = !handedOut;
        }
        m_flushing = false;
        if (draining) {
            m_flushesDone = flushRequests;
            m_changed.notify_all();
        }
        if (m_ending)
            return;
    }
}

bool AudioInputMixer::handOut(const std::vector<float>& mixed)
{
    // An exception leaving the thread's function would end the program.
    try {
        m_output.audioInputOutputtedData(reinterpret_cast<const uint8_t*>(mixed.data()),
                                         static_cast<uint32_t>(mixed.size() * sizeof(float)), outputDescription());
        return true;
    } catch (const std::exception& error) {
        std::cerr << "QVXCapture: audio mixer stopped: " << error.what() << std::endl;
        return false;
    }
}

bool AudioInputMixer::hasChunkReady() const
{
    return framesToMix() > 0;
}

// A chunk once every input has one, or once one input is too far ahead; everything when flushing.
size_t AudioInputMixer::framesToMix() const
{
    size_t fewest = SIZE_MAX;
    size_t most = 0;
    for (const auto& [input, frames] : m_queues) {
        fewest = std::min(fewest, frames.size() / s_channels);
        most = std::max(most, frames.size() / s_channels);
    }
    if (m_flushing)
        return std::min(most, s_chunkFrames);
    // Without inputs `fewest` keeps its starting value, which must not pass for a full chunk.
    if (fewest != SIZE_MAX && fewest >= s_chunkFrames)
        return s_chunkFrames;
    // With one queue at 11025 frames and another empty, one chunk goes out and 10001 remain, below
    // the limit again.
    return most >= s_maximumLagFrames ? s_chunkFrames : 0;
}

std::vector<float> AudioInputMixer::mixFrames(size_t frameCount)
{
    std::vector<float> mixed(frameCount * s_channels, 0.0f);
    for (auto& [input, frames] : m_queues) {
        // A shorter queue gives what it has; the rest of the chunk gets nothing from it.
        const size_t available = std::min(frames.size(), mixed.size());
        for (size_t index = 0; index < available; ++index)
            mixed[index] = std::clamp(mixed[index] + frames[index], -1.0f, 1.0f);
        frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(available));
    }
    return mixed;
}

} // namespace QVXCapture
