#pragma once

#include "AudioChunk.h"
#include "CaptureInput.h"
#include "CaptureSource.h"

#include <memory>

namespace QVXCapture {

class AudioCaptureHandler;

// An audio input; as itself, the microphone. It reports the peak level of what it delivers
// into its handler's level container. Sound is placed at the time it was captured: a source
// that starts late, or loses sound on a busy machine, is preceded by silence.
class AudioInput : public CaptureInput {
public:
    AudioInput(DeliveryGate& gate, std::unique_ptr<CaptureSource<AudioChunk>> source);

    void setHandler(AudioCaptureHandler* handler) { m_handler = handler; }

protected:
    AudioCaptureHandler* handler() const { return m_handler; }
    const AudioChunk& chunk() const { return m_chunk; }
    void deliverRead() final;
    // Hands one piece of sound in the chunk's form to the handler.
    virtual void deliverAudio(const uint8_t* bytes, uint32_t length);
    // An input that consumes its audio itself runs without a handler.
    virtual bool needsHandler() const { return true; }

private:
    bool openSource() override;
    bool readNext() override;
    void interruptSource() override;
    bool capturesWhileWaiting() const override { return true; }
    void discardHeldBySource() override;
    void reportLevel(const uint8_t* bytes, uint32_t length);
    bool capturedBeforeOpening();
    void deliverSilenceBefore();

    std::unique_ptr<CaptureSource<AudioChunk>> m_source;
    AudioCaptureHandler* m_handler = nullptr;
    AudioChunk m_chunk;
    uint64_t m_framesDelivered = 0;
};

} // namespace QVXCapture
