/*
 * Feeds compressed samples to a libavformat muxer, delaying the movie's header until each H.264
 * stream has its parameter sets. Streams are added first, then start opens the file; the parameter
 * sets may come before or after that, and whichever call completes the conditions writes the
 * header. Packets arriving in between wait in m_held and are sent in order right after the header.
 * finish writes the trailer and closes the file. The public calls on a muxer lock m_mutex, while
 * the private helpers expect it to be held, since a std::mutex cannot be locked twice by one
 * thread.
 */
#include "MovieMuxer.h"

#include "MediaError.h"

#include <algorithm>

namespace media {

namespace {

// These are libavformat's short muxer names; M4V goes through its "ipod" muxer.
const char* muxerName(MovieContainer container)
{
    switch (container) {
    case MovieContainer::MPEG4: return "mp4";
    case MovieContainer::M4V: return "ipod";
    case MovieContainer::QuickTime: break;
    }
    return "mov";
}

// The decoder configuration record MP4 stores for H.264: one SPS, one PPS,
// NAL units behind 4-byte lengths.
std::vector<uint8_t> avcDecoderConfiguration(std::span<const uint8_t> sps, std::span<const uint8_t> pps)
{
    // Version 1, then the profile, compatibility and level bytes that follow the SPS's one-byte
    // NAL header. 0xFF is six reserved bits and a length size of 4 minus 1; 0xE1 is three reserved
    // bits and a count of one SPS.
    std::vector<uint8_t> record { 1, sps[1], sps[2], sps[3], 0xFF, 0xE1 };
    // Sizes are 16-bit, high byte first: 300 bytes are stored as 1, 44.
    record.push_back(uint8_t(sps.size() >> 8));
    record.push_back(uint8_t(sps.size()));
    record.insert(record.end(), sps.begin(), sps.end());
    record.push_back(1);
    record.push_back(uint8_t(pps.size() >> 8));
    record.push_back(uint8_t(pps.size()));
    record.insert(record.end(), pps.begin(), pps.end());
    return record;
}

void setExtradata(AVCodecParameters* parameters, std::span<const uint8_t> bytes)
{
    // The old bytes go and the size becomes zero before the allocation, so a failure leaves the
    // parameters empty and not pointing at freed memory.
    av_freep(&parameters->extradata);
    parameters->extradata_size = 0;
    // FFmpeg requires zeroed padding behind extradata, as its bit readers may read past the end;
    // extradata_size leaves the padding out.
    parameters->extradata = static_cast<uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!parameters->extradata)
        throw MediaError("MovieMuxer: out of memory");
    std::copy(bytes.begin(), bytes.end(), parameters->extradata);
    parameters->extradata_size = static_cast<int>(bytes.size());
}

} // namespace

MovieMuxer::MovieMuxer(const std::string& path, MovieContainer container)
    : m_path(path)
{
    MediaError::throwIfFailed(avformat_alloc_output_context2(&m_format, nullptr, muxerName(container), path.c_str()),
                              "MovieMuxer: avformat_alloc_output_context2");
}

MovieMuxer::~MovieMuxer()
{
    // After a failure the file may still be open, and freeing the format context does not close
    // it. After finish the flag is false, so nothing is closed twice.
    if (m_fileOpen)
        avio_closep(&m_format->pb);
    avformat_free_context(m_format);
}

bool MovieMuxer::canCarry(MovieContainer container, AVCodecID codec)
{
    const AVOutputFormat* format = av_guess_format(muxerName(container), nullptr, nullptr);
    // avformat_query_codec answers 1 for yes, 0 for no and a negative code when it cannot tell;
    // the last counts as no.
    return format && avformat_query_codec(format, codec, FF_COMPLIANCE_NORMAL) == 1;
}

AVStream* MovieMuxer::newStream(AVMediaType type, AVCodecID codec)
{
    // The header describes a fixed set of streams, so none may join once start has been called.
    if (m_started)
        throw MediaError("MovieMuxer: streams must be added before start");
    AVStream* stream = avformat_new_stream(m_format, nullptr);
    if (!stream)
        throw MediaError("MovieMuxer: avformat_new_stream");
    stream->codecpar->codec_type = type;
    stream->codecpar->codec_id = codec;
    return stream;
}

int MovieMuxer::addH264Stream(int width, int height)
{
    std::lock_guard lock(m_mutex);
    AVStream* stream = newStream(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_H264);
    stream->codecpar->width = width;
    stream->codecpar->height = height;
    // This is a request: writing the header may change a stream's time base, which is why send
    // reads it again for each packet.
    stream->time_base = AVRational { 1, 90000 };
    return stream->index;
}

int MovieMuxer::addAacStream(int sampleRate, int channels, const std::vector<uint8_t>& audioSpecificConfig)
{
    std::lock_guard lock(m_mutex);
    AVStream* stream = newStream(AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_AAC);
    stream->codecpar->sample_rate = sampleRate;
    av_channel_layout_default(&stream->codecpar->ch_layout, channels);
    // An AAC frame holds 1024 samples; with a time base of one sample, it lasts 1024 ticks.
    stream->codecpar->frame_size = 1024;
    stream->time_base = AVRational { 1, sampleRate };
    setExtradata(stream->codecpar, audioSpecificConfig);
    return stream->index;
}

int MovieMuxer::addPcmStream(int sampleRate, int channels)
{
    std::lock_guard lock(m_mutex);
    AVStream* stream = newStream(AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_PCM_S16LE);
    stream->codecpar->sample_rate = sampleRate;
    av_channel_layout_default(&stream->codecpar->ch_layout, channels);
    stream->codecpar->bits_per_coded_sample = 16;
    // One sample for every channel, at two bytes each: 4 bytes for stereo.
    stream->codecpar->block_align = 2 * channels;
    stream->time_base = AVRational { 1, sampleRate };
    return stream->index;
}

void MovieMuxer::setH264ParameterSets(int stream, std::span<const uint8_t> sps, std::span<const uint8_t> pps)
{
    // The configuration record copies bytes 1 to 3 of the SPS, so four bytes are the least it can
    // work with.
    if (sps.size() < 4 || pps.empty())
        throw MediaError("MovieMuxer: H.264 parameter sets too short");
    std::lock_guard lock(m_mutex);
    AVCodecParameters* parameters = m_format->streams[stream]->codecpar;
    // The first sets win, because the header may already have been written with them.
    if (parameters->extradata_size > 0)
        return;
    setExtradata(parameters, avcDecoderConfiguration(sps, pps));
    writeHeaderWhenConfigured();
}

bool MovieMuxer::isConfigured(int stream) const
{
    std::lock_guard lock(m_mutex);
    return m_format->streams[stream]->codecpar->extradata_size > 0
        || m_format->streams[stream]->codecpar->codec_id != AV_CODEC_ID_H264;
}

// Only H.264 streams can hold the header back; AAC gets its configuration when added, and PCM
// needs none. The caller holds m_mutex.
bool MovieMuxer::allConfigured() const
{
    for (unsigned i = 0; i < m_format->nb_streams; ++i) {
        const AVCodecParameters* parameters = m_format->streams[i]->codecpar;
        if (parameters->codec_id == AV_CODEC_ID_H264 && parameters->extradata_size == 0)
            return false;
    }
    return true;
}

void MovieMuxer::start()
{
    std::lock_guard lock(m_mutex);
    if (m_started)
        return;
    if (m_format->nb_streams == 0)
        throw MediaError("MovieMuxer: a movie needs at least one stream");
    MediaError::throwIfFailed(avio_open(&m_format->pb, m_path.c_str(), AVIO_FLAG_WRITE), "MovieMuxer: avio_open");
    // Set before the header is tried, so that the destructor closes the file if writing the header
    // throws.
    m_fileOpen = true;
    m_started = true;
    writeHeaderWhenConfigured();
}

// Called by both start and setH264ParameterSets, as either may be the last to come. It does
// nothing until the movie is started and its streams are configured, and nothing again once the
// header is written.
void MovieMuxer::writeHeaderWhenConfigured()
{
    if (!m_started || m_headerWritten || !allConfigured())
        return;
    MediaError::throwIfFailed(avformat_write_header(m_format, nullptr), "MovieMuxer: avformat_write_header");
    m_headerWritten = true;
    writeHeldPackets();
}

void MovieMuxer::writePacket(int stream, const MoviePacket& sample)
{
    // The caller's bytes are only a span, so they are copied into a packet of its own that can
    // outlive the call while held. This is done before the lock is taken, to keep other threads
    // from waiting on the copy.
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        throw MediaError("MovieMuxer: out of memory");
    MediaError::throwIfFailed(av_new_packet(packet.get(), static_cast<int>(sample.data.size())),
                              "MovieMuxer: av_new_packet");
    std::copy(sample.data.begin(), sample.data.end(), packet->data);
    packet->stream_index = stream;
    packet->pts = sample.pts;
    packet->dts = sample.dts;
    packet->duration = sample.duration;
    // Kept with the packet because a held one is rescaled later, when the header has settled the
    // stream's time base.
    packet->time_base = sample.timeBase;
    if (sample.isSync)
        packet->flags |= AV_PKT_FLAG_KEY;

    std::lock_guard lock(m_mutex);
    if (!m_started)
        throw MediaError("MovieMuxer: packet before start");
    if (stream < 0 || unsigned(stream) >= m_format->nb_streams)
        throw MediaError("MovieMuxer: no stream " + std::to_string(stream));
    if (!m_headerWritten) {
        m_held.push_back(std::move(packet));
        return;
    }
    send(std::move(packet));
}

void MovieMuxer::writeHeldPackets()
{
    while (!m_held.empty()) {
        PacketPtr packet = std::move(m_held.front());
        m_held.pop_front();
        send(std::move(packet));
    }
}

void MovieMuxer::send(PacketPtr packet)
{
    AVStream* stream = m_format->streams[packet->stream_index];
    // A pts of 40 in ticks of 1/1000 s becomes 3600 in a stream of 1/90000 s.
    av_packet_rescale_ts(packet.get(), packet->time_base, stream->time_base);
    packet->time_base = stream->time_base;
    // libavformat takes over the packet's data here and may buffer it to interleave the streams by
    // dts, so a write error can surface on a later packet or in finish.
    MediaError::throwIfFailed(av_interleaved_write_frame(m_format, packet.get()),
                              "MovieMuxer: av_interleaved_write_frame");
}

void MovieMuxer::finish()
{
    std::lock_guard lock(m_mutex);
    if (!m_started)
        throw MediaError("MovieMuxer: finish before start");
    if (!m_headerWritten)
        throw MediaError("MovieMuxer: an H.264 stream never got its parameter sets");
    // The trailer flushes the packets still buffered for interleaving and needs the file open, so
    // it comes before the close.
    MediaError::throwIfFailed(av_write_trailer(m_format), "MovieMuxer: av_write_trailer");
    MediaError::throwIfFailed(avio_closep(&m_format->pb), "MovieMuxer: avio_closep");
    m_fileOpen = false;
}

} // namespace media
