#pragma once

#include "AudioStreamBasicDescription.h"
#include "QVXWriterExport.h"

#include <cstdint>
#include <memory>

// Receives the packets of an AACEncoder, on the thread that calls encode.
class QVXWRITER_EXPORT AACEncoderOutput {
public:
    virtual ~AACEncoderOutput() = default;
    virtual void aacOutput(const void* packet, uint32_t byteCount, const AudioStreamBasicDescription& outputFormat,
                           const AudioStreamPacketDescription& description) = 0;
};

// Encodes interleaved PCM blocks of any size as AAC-LC. Input is first cut
// into whole packets' worth (1024 frames), the rest held back for the next
// block. Mono and stereo keep their channels; more are mixed down to mono.
// Failures throw std::runtime_error whose text is the failed step, a colon
// and a status code.
class QVXWRITER_EXPORT AACEncoder {
public:
    explicit AACEncoder(const AudioStreamBasicDescription& input);
    AACEncoder(const AudioStreamBasicDescription& input, uint32_t outputFormatID);
    ~AACEncoder();
    AACEncoder(const AACEncoder&) = delete;
    AACEncoder& operator=(const AACEncoder&) = delete;

    // 0 (lowest) to 127 (highest).
    void setQuality(int quality);
    // Bits per second; only before the first block is encoded.
    void setBitRate(int bitsPerSecond);
    void setEncoderOutput(AACEncoderOutput* output);
    AudioStreamBasicDescription outputASBD() const;

    void encode(const void* bytes, uint32_t length);
    // Encodes nothing: input held back stays held.
    void flush() const;

    struct AACEncoderImpl;

private:
    std::unique_ptr<AACEncoderImpl> m_impl;
};
