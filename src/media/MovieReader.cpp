/*
 * Opens a movie, copies its tracks' properties into MovieTrack values and decodes one selected
 * track on demand. selectTrack makes the decoder and seeks to the track's start; seek and
 * nextFrame need that selection. nextFrame pulls from receiveFrame, which asks sendNextPacket for
 * more input whenever the decoder runs short. Times cross the public interface in microseconds and
 * are converted to the stream's own time base inside. One packet and one frame are reused
 * throughout, so a returned frame is overwritten by the next read.
 */
#include "MovieReader.h"

#include "LocalMediaInput.h"
#include "MediaError.h"

#include <algorithm>

extern "C" {
#include <libavutil/display.h>
}

namespace media {

namespace {

void readDisplayMatrix(const AVStream* stream, MovieTrack& track)
{
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    // Without a matrix the track keeps its defaults, the identity map and no rotation.
    if (!matrix)
        return;
    track.rotation = av_display_rotation_get(matrix);
    // 16.16 fixed point, as MP4 stores the track header's matrix.
    const auto fixed = [](int32_t value) { return value / 65536.0; };
    // The matrix has three rows of three values; indexes 2, 5 and 8 are its projective column,
    // which an affine map does not need. A stored 65536 becomes 1.0.
    track.transform = { fixed(matrix[0]), fixed(matrix[1]), fixed(matrix[3]),
                        fixed(matrix[4]), fixed(matrix[6]), fixed(matrix[7]) };
}

int64_t rescaled(int64_t value, AVRational timeBase)
{
    return av_rescale_q(value, timeBase, AV_TIME_BASE_Q);
}

} // namespace

MovieReader::MovieReader(const std::string& path)
    : m_path(path)
    , m_packet(av_packet_alloc())
    , m_frame(av_frame_alloc())
{
    int opened = 0;
    m_input = LocalMediaInput::open(path, &opened);
    // On success opened is still zero and passes; a failed open leaves its error code there and
    // throws before m_input is used.
    MediaError::throwIfFailed(opened, "open " + path);
    MediaError::throwIfFailed(avformat_find_stream_info(m_input.get(), nullptr), "read the tracks of " + path);
    if (!m_packet || !m_frame)
        throw MediaError("allocate a packet and a frame");
    readTracks();
}

void MovieReader::readTracks()
{
    for (unsigned index = 0; index < m_input->nb_streams; ++index) {
        const AVStream* stream = m_input->streams[index];
        const AVCodecParameters* parameters = stream->codecpar;
        MovieTrack track;
        track.index = int(index);
        track.type = parameters->codec_type;
        track.width = parameters->width;
        track.height = parameters->height;
        track.sampleRate = parameters->sample_rate;
        track.channels = parameters->ch_layout.nb_channels;
        if (stream->start_time != AV_NOPTS_VALUE)
            track.startTime = rescaled(stream->start_time, stream->time_base);
        if (stream->duration != AV_NOPTS_VALUE)
            track.duration = rescaled(stream->duration, stream->time_base);
        else if (m_input->duration != AV_NOPTS_VALUE)
            track.duration = m_input->duration;
        readDisplayMatrix(stream, track);
        m_tracks.push_back(track);
    }
}

const MovieTrack* MovieReader::firstTrack(AVMediaType type) const
{
    const auto found = std::find_if(m_tracks.begin(), m_tracks.end(),
                                    [type](const MovieTrack& track) { return track.type == type; });
    return found == m_tracks.end() ? nullptr : &*found;
}

int64_t MovieReader::duration() const
{
    // A track starting at 1 s and lasting 2 s ends at 3 s. A movie without tracks gives 0.
    int64_t end = 0;
    for (const MovieTrack& track : m_tracks)
        end = std::max(end, track.startTime + track.duration);
    return end;
}

// Makes a track's decoder on first use and keeps it in m_decoders, so going back to a track reuses
// it.
CodecContextPtr& MovieReader::decoderFor(int index)
{
    CodecContextPtr& decoder = m_decoders[index];
    if (decoder)
        return decoder;
    const AVCodecParameters* parameters = m_input->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        throw MediaError("no decoder for track " + std::to_string(index) + " of " + m_path);
    decoder.reset(avcodec_alloc_context3(codec));
    if (!decoder)
        throw MediaError("allocate a decoder");
    MediaError::throwIfFailed(avcodec_parameters_to_context(decoder.get(), parameters), "configure the decoder");
    decoder->pkt_timebase = m_input->streams[index]->time_base;
    MediaError::throwIfFailed(avcodec_open2(decoder.get(), codec, nullptr), "open the decoder of " + m_path);
    return decoder;
}

void MovieReader::selectTrack(int index)
{
    if (index < 0 || index >= int(m_tracks.size()))
        throw MediaError("no track " + std::to_string(index) + " in " + m_path);
    // Comes before any change of the selection: a track that no decoder can be found for throws
    // here and leaves the earlier choice in place.
    decoderFor(index);
    // Packets of the other streams are dropped by the demuxer, which spares reading through them
    // here.
    for (unsigned stream = 0; stream < m_input->nb_streams; ++stream)
        m_input->streams[stream]->discard = int(stream) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    m_selected = index;
    seek(m_tracks[size_t(index)].startTime);
}

void MovieReader::seek(int64_t time)
{
    if (m_selected < 0)
        throw MediaError("seek before a track is chosen");
    const AVStream* stream = m_input->streams[m_selected];
    const int64_t target = av_rescale_q(time, AV_TIME_BASE_Q, stream->time_base);
    MediaError::throwIfFailed(av_seek_frame(m_input.get(), m_selected, target, AVSEEK_FLAG_BACKWARD),
                              "seek in " + m_path);
    // Frames and references from the old position would otherwise come out after the seek. The
    // flush also lets a drained decoder take packets again.
    avcodec_flush_buffers(m_decoders[m_selected].get());
    // The demuxer lands on an earlier key frame. With 15 frames a second and key frames each
    // second, a seek to 1.5 s decodes from frame 15, and nextFrame drops frames 15 to 21 because
    // they end by 1.4667 s.
    m_skipBefore = time;
    m_drained = false;
}

const AVFrame* MovieReader::nextFrame()
{
    if (m_selected < 0)
        throw MediaError("read before a track is chosen");
    while (receiveFrame()) {
        // Frames between the key frame and the time sought end before it.
        if (frameEnd(m_frame.get()) > m_skipBefore || m_frame->pts == AV_NOPTS_VALUE)
            return m_frame.get();
    }
    return nullptr;
}

bool MovieReader::receiveFrame()
{
    AVCodecContext* decoder = m_decoders[m_selected].get();
    for (;;) {
        const int received = avcodec_receive_frame(decoder, m_frame.get());
        if (received >= 0) {
            // FFmpeg's best guess replaces the raw pts, which may be missing or unreliable in some
            // files.
            m_frame->pts = m_frame->best_effort_timestamp;
            return true;
        }
        // EAGAIN means the decoder wants input, so one packet is sent and the loop asks again. Any
        // other code, the end of the stream included, ends the reading.
        if (received != AVERROR(EAGAIN) || !sendNextPacket())
            return false;
    }
}

// A damaged packet is skipped: the decoder picks up again at the next one.
bool MovieReader::sendNextPacket()
{
    if (m_drained)
        return false;
    AVCodecContext* decoder = m_decoders[m_selected].get();
    for (;;) {
        if (av_read_frame(m_input.get(), m_packet.get()) < 0) {
            m_drained = true;
            // A null packet tells the decoder that no input follows, so it hands out the frames it
            // still holds back. m_drained keeps this from being sent twice.
            return avcodec_send_packet(decoder, nullptr) >= 0;
        }
        const bool ours = m_packet->stream_index == m_selected;
        const bool sent = ours && avcodec_send_packet(decoder, m_packet.get()) >= 0;
        // Released whether sent or not, since m_packet is filled again by the next read.
        av_packet_unref(m_packet.get());
        if (sent)
            return true;
    }
}

int64_t MovieReader::toMicroseconds(int64_t value) const
{
    return rescaled(value, m_input->streams[m_selected]->time_base);
}

int64_t MovieReader::frameTime(const AVFrame* frame) const
{
    return frame->pts == AV_NOPTS_VALUE ? 0 : toMicroseconds(frame->pts);
}

int64_t MovieReader::frameEnd(const AVFrame* frame) const
{
    // Audio lasts as long as its samples: 1024 at 44100 Hz give 23219 microseconds.
    if (frame->nb_samples > 0 && frame->sample_rate > 0)
        return frameTime(frame) + int64_t(frame->nb_samples) * AV_TIME_BASE / frame->sample_rate;
    // At least one tick, so that a frame without a known duration still ends after it starts where
    // a tick is a microsecond or longer.
    return frameTime(frame) + toMicroseconds(std::max<int64_t>(frame->pkt_duration, 1));
}

const AVFrame* MovieReader::firstVideoFrame()
{
    const MovieTrack* video = firstTrack(AVMEDIA_TYPE_VIDEO);
    if (!video)
        return nullptr;
    // This changes the selected track and the reading position, so frames read afterwards continue
    // from the start of the video.
    selectTrack(video->index);
    return nextFrame();
}

} // namespace media
