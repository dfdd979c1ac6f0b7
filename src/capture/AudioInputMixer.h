#pragma once

#include "AudioInputMixerOutputHandler.h"
#include "AudioStreamDescription.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace QVXCapture {

class AudioInput;

// Mixes the audio of several inputs into one stream of interleaved 32-bit float stereo at
// 44100 Hz, handed out on a thread of its own. Inputs deliver 16-bit integer or 32-bit float
// PCM, interleaved, mono or stereo, at 44100 Hz. An input that falls more than a quarter of a
// second behind the others is taken as silent for the audio it missed. Once the output fails
// (a full disk), the mixed sound is dropped and the rest of the recording goes on.
class AudioInputMixer {
public:
    static constexpr double s_sampleRate = 44100;
    static constexpr uint32_t s_channels = 2;

    explicit AudioInputMixer(AudioInputMixerOutputHandler& output);
    AudioInputMixer(const AudioInputMixer&) = delete;
    AudioInputMixer& operator=(const AudioInputMixer&) = delete;
    // Hands out what is still queued, then ends the thread.
    ~AudioInputMixer();

    static media::AudioStreamDescription outputDescription();

    void addInput(AudioInput* input);
    // Throws std::invalid_argument for audio of a layout the mixer does not take.
    void receiveAudioSamples(AudioInput* input, const uint8_t* bytes, uint32_t length,
                             const media::AudioStreamDescription& description);
    // Returns once everything received so far has been handed out.
    void flush();

private:
    using Frames = std::deque<float>; // interleaved stereo

    void run();
    bool hasChunkReady() const;
    size_t framesToMix() const;
    std::vector<float> mixFrames(size_t frameCount);
    bool handOut(const std::vector<float>& mixed);

    AudioInputMixerOutputHandler& m_output;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<AudioInput*, Frames> m_queues;
    bool m_flushing = false;
    bool m_ending = false;
    bool m_outputFailed = false;
    uint64_t m_flushRequests = 0;
    uint64_t m_flushesDone = 0;
    std::thread m_thread;
};

} // namespace QVXCapture
