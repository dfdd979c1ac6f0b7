#pragma once

#include "AudioChunk.h"
#include "CaptureSource.h"
#include "Pacer.h"
#include "SyntheticClock.h"

#include <cstdint>
#include <memory>

namespace QVXCapture {

// A sine tone at half of full scale in the format asked for (16-bit or float, interleaved),
// every channel alike; sample n is always the same value.
class SyntheticToneSource : public CaptureSource<AudioChunk> {
public:
    SyntheticToneSource(const media::AudioStreamDescription& format, double frequency, uint32_t chunkFrames, bool paced,
                        std::shared_ptr<SyntheticClock> clock);

    bool open() override;
    bool read(AudioChunk& chunk) override;
    void interrupt() override;

private:
    const media::AudioStreamDescription m_format;
    const double m_frequency;
    const uint32_t m_chunkFrames;
    Pacer m_pacer;
    uint64_t m_frameIndex = 0;
};

} // namespace QVXCapture
