#pragma once

#include "FFmpegHandles.h"

#include <functional>
#include <string>

namespace media {

// Sends one frame (or the end of input) to an FFmpeg encoder and hands on
// every packet the encoder has ready afterwards.
class PacketPump {
public:
    using Handler = std::function<void(const AVPacket&)>;

    // owner names the encoder in error texts.
    explicit PacketPump(std::string owner);

    // A null frame drains the encoder.
    void pump(AVCodecContext* codec, const AVFrame* frame, const Handler& handle);

private:
    std::string m_owner;
    PacketPtr m_packet;
};

} // namespace media
