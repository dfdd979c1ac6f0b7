/*
 * Feeds a frame to an encoder and passes on the packets it yields through one packet allocation
 * that lives as long as the object.
 */
#include "PacketPump.h"

#include "MediaError.h"

namespace media {

PacketPump::PacketPump(std::string owner)
    : m_owner(std::move(owner))
    , m_packet(av_packet_alloc())
{
    if (!m_packet)
        throw MediaError(m_owner + ": out of memory");
}

void PacketPump::pump(AVCodecContext* codec, const AVFrame* frame, const Handler& handle)
{
    MediaError::throwIfFailed(avcodec_send_frame(codec, frame), m_owner + ": avcodec_send_frame");
    for (;;) {
        const int received = avcodec_receive_packet(codec, m_packet.get());
        // EAGAIN means the encoder wants another frame first, EOF that a drain is complete; both
        // end the call normally.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return;
        MediaError::throwIfFailed(received, m_owner + ": avcodec_receive_packet");
        handle(*m_packet);
        // The same packet receives the next output, so a handler that needs the bytes later must
        // copy or reference them.
        av_packet_unref(m_packet.get());
    }
}

} // namespace media
