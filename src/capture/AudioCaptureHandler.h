#pragma once

#include "AudioSampleBuffer.h"
#include "AudioStreamDescription.h"
#include "CaptureHandler.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace QVXCapture {

class AudioInput;

// Receives the audio of audio inputs. An event with no bytes but a length is that much silence.
class AudioCaptureHandler : public virtual CaptureHandler {
public:
    // Called for each input before any of its events.
    virtual void addInput(AudioInput* input) = 0;
    virtual void audioEvent(AudioInput* input, const uint8_t* bytes, uint32_t count,
                            const media::AudioStreamDescription& description) = 0;
    virtual void retainedAudioEvent(AudioInput* input, const std::shared_ptr<AudioSampleBuffer>& sampleBuffer) = 0;

    // Where the microphone input puts the peak level (0 to 1) of the audio it last delivered;
    // the audio thread writes it while the user interface reads it.
    virtual void setLevelContainer(std::atomic<float>* level) { m_levelContainer = level; }
    virtual std::atomic<float>* getLevelContainer() { return m_levelContainer; }

private:
    std::atomic<float>* m_levelContainer = nullptr;
};

} // namespace QVXCapture
