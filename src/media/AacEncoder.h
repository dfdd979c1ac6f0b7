#pragma once

#include "AudioStreamDescription.h"
#include "FFmpegHandles.h"
#include "PacketPump.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace media {

// AAC-LC encoder over FFmpeg's native encoder. Takes PCM blocks of any size,
// cuts them into frames of 1024 and hands every raw AAC packet (no ADTS
// header) to the packet handler before encode returns. Mono and stereo input
// keep their channels; more channels are mixed down to mono.
class AacEncoder {
public:
    static constexpr int kFramesPerPacket = 1024;

    struct Packet {
        const uint8_t* data;
        size_t size;
        // In samples at the sample rate; the first packets cover the
        // encoder's priming and start at -primingFrames().
        int64_t pts;
        int64_t duration;
    };
    using PacketHandler = std::function<void(const Packet&)>;

    // A bit rate of 0 chooses 64000 bit/s per channel.
    explicit AacEncoder(const AudioStreamDescription& input, int64_t bitRate = 0);

    void setPacketHandler(PacketHandler handler) { m_handler = std::move(handler); }
    // Whole frames only: bytes after the last whole frame are ignored.
    void encode(const void* bytes, uint32_t length);
    // Encodes what is still held, padding the last frame, and drains the
    // encoder. Nothing may be encoded afterwards.
    void flush();

    const AudioStreamDescription& inputDescription() const { return m_input; }
    int sampleRate() const;
    int channels() const;
    int64_t bitRate() const;
    // Frames of silence the decoder must drop from the start.
    int primingFrames() const;
    // The AudioSpecificConfig that MP4 stores in its decoder configuration.
    std::vector<uint8_t> audioSpecificConfig() const;

private:
    void openCodec(int64_t bitRate);
    void makeConverter();
    void encodeHeldFrames(int minimumFrames);
    void sendFrame(const AVFrame* frame);

    AudioStreamDescription m_input;
    CodecContextPtr m_codec;
    ResamplerPtr m_converter;
    AudioFifoPtr m_fifo;
    // Planar float of the block being encoded; kept so that steady encoding
    // does not allocate.
    std::vector<float> m_converted;
    FramePtr m_frame;
    PacketPump m_pump;
    int64_t m_nextPts = 0;
    PacketHandler m_handler;
};

} // namespace media
