/*
 * Turns one track's sound into a queue of output frames that a mixer reads by position. The
 * decoding thread reads frames, converts them, cuts them to their segment and appends them,
 * sleeping while the queue is far enough ahead. mixInto() runs on the caller's thread, drops what
 * has been passed and wakes the decoder. The mutex guards the queue, its positions and the stop
 * flag; the converter's state stays with the decoding thread.
 */
#include "AudioTrackDecoder.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

// The sample layouts decoders hand out, as the converter describes PCM.
std::optional<media::AudioStreamDescription> describe(const AVFrame* frame)
{
    // The last three linearPCM arguments are the bits, whether the samples are float, and whether
    // they are interleaved. Other formats give none, and their frames are skipped.
    const double rate = frame->sample_rate;
    const auto channels = uint32_t(frame->ch_layout.nb_channels);
    if (rate <= 0 || channels == 0)
        return std::nullopt;
    switch (frame->format) {
    case AV_SAMPLE_FMT_FLTP: return media::AudioStreamDescription::linearPCM(rate, channels, 32, true, false);
    case AV_SAMPLE_FMT_FLT: return media::AudioStreamDescription::linearPCM(rate, channels, 32, true, true);
    case AV_SAMPLE_FMT_S16P: return media::AudioStreamDescription::linearPCM(rate, channels, 16, false, false);
    case AV_SAMPLE_FMT_S16: return media::AudioStreamDescription::linearPCM(rate, channels, 16, false, true);
    case AV_SAMPLE_FMT_S32P: return media::AudioStreamDescription::linearPCM(rate, channels, 32, false, false);
    case AV_SAMPLE_FMT_S32: return media::AudioStreamDescription::linearPCM(rate, channels, 32, false, true);
    default: return std::nullopt;
    }
}

} // namespace

AudioTrackDecoder::AudioTrackDecoder(const CompositionTrack& track, MediaTime from)
    : m_firstFrame(framePosition(from))
    , m_readPosition(framePosition(from))
    , m_thread(&AudioTrackDecoder::run, this, track, from)
{
}

AudioTrackDecoder::~AudioTrackDecoder()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so that append() cannot miss it between testing its condition and
        // going to sleep.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void AudioTrackDecoder::run(CompositionTrack track, MediaTime from)
{
    CompositionTrackReader reader(std::move(track));
    reader.seek(from);
    while (const auto next = reader.next()) {
        convert(*next, from);
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
    }
}

void AudioTrackDecoder::convert(const CompositionTrackReader::Frame& decoded, MediaTime from)
{
    if (!prepareConverter(decoded))
        return;
    const void* bytes = nullptr;
    uint32_t length = 0;
    // Interleaved sound lies in one buffer measured in bytes, planar sound in one buffer per
    // channel measured in frames.
    if (m_converter.inputASBD().isInterleaved())
        m_converter.convertData(decoded.frame->data[0],
                                uint32_t(decoded.frame->nb_samples) * m_converter.inputASBD().bytesPerFrame, &bytes,
                                &length);
    else
        m_converter.convertPlanes(decoded.frame->extended_data, uint32_t(decoded.frame->nb_samples), &bytes, &length);
    const auto* samples = static_cast<const float*>(bytes);
    const int64_t frames = length / (sizeof(float) * kChannels);
    // Sound before the time sought or the segment's start is cut at the
    // front, sound past the segment's end at the back.
    const int64_t start = framePosition(std::max(from, decoded.segment->insertionTime));
    // With a start at frame 48000 and a block of 1024 frames at 47500, 500 are skipped and at most
    // 524 kept.
    const int64_t skipped = std::clamp<int64_t>(start - m_nextPosition, 0, frames);
    const int64_t end = framePosition(decoded.segment->end());
    const int64_t kept = std::clamp<int64_t>(end - (m_nextPosition + skipped), 0, frames - skipped);
    if (kept > 0)
        append(m_nextPosition + skipped, samples + skipped * kChannels, kept);
    // Counts all converted frames, cut ones included. Positions within a segment follow from this
    // count and not from each frame's time, so rounded times leave no gaps or overlaps.
    m_nextPosition += frames;
}

// A new segment or sample layout starts a new converter, placed where its
// first frame starts.
bool AudioTrackDecoder::prepareConverter(const CompositionTrackReader::Frame& decoded)
{
    const AVFrame* frame = decoded.frame;
    if (decoded.segment == m_converterSegment && frame->format == m_converterFormat
        && frame->sample_rate == int(m_converter.inputASBD().sampleRate))
        return m_converterReady;
    m_converterSegment = decoded.segment;
    m_converterFormat = frame->format;
    m_nextPosition = framePosition(decoded.time);
    const auto input = describe(frame);
    m_converterReady = input
        && m_converter.init(*input, media::AudioStreamDescription::linearPCM(kSampleRate, kChannels, 32, true));
    return m_converterReady;
}

bool AudioTrackDecoder::append(int64_t position, const float* samples, int64_t frames)
{
    std::unique_lock lock(m_mutex);
    // The limit is tested before a block goes in, so the queue may end past it: with 47500 frames
    // ahead, a block of 1024 is still taken.
    m_changed.wait(lock, [&] { return m_stopping || bufferedEnd() - m_readPosition < kSampleRate; });
    if (m_stopping)
        return false;
    // After the queue has run dry, it begins again at the frame the mixer wants next.
    if (m_samples.empty())
        m_firstFrame = m_readPosition;
    const int64_t end = bufferedEnd();
    // Gaps are filled with silence, because a frame's place in the queue is its position. A block
    // at 52800 after an end at 48000 gets 4800 silent frames first.
    if (position > end)
        m_samples.insert(m_samples.end(), size_t(position - end) * kChannels, 0.0f);
    // Frames before the queue's end are left out: a block at 47900 against an end at 48000 loses
    // its first 100. Sound decoded after its time was mixed is dropped this way.
    const int64_t from = std::max<int64_t>(0, end - position);
    if (from < frames)
        m_samples.insert(m_samples.end(), samples + from * kChannels, samples + frames * kChannels);
    return true;
}

int64_t AudioTrackDecoder::bufferedEnd() const
{
    // Both callers hold the mutex.
    return m_firstFrame + int64_t(m_samples.size() / kChannels);
}

void AudioTrackDecoder::mixInto(int64_t position, float* samples, int frames)
{
    {
        std::lock_guard lock(m_mutex);
        // Frames before the position are gone for good, so a caller has to move forwards. The
        // clamp keeps the erase within the queue when the position lies before or beyond it.
        const int64_t drop = std::clamp<int64_t>(position - m_firstFrame, 0, bufferedEnd() - m_firstFrame);
        m_samples.erase(m_samples.begin(), m_samples.begin() + drop * kChannels);
        m_firstFrame += drop;
        const int64_t first = std::max(position, m_firstFrame);
        const int64_t last = std::min(position + frames, bufferedEnd());
        for (int64_t frame = first; frame < last; ++frame)
            for (int channel = 0; channel < kChannels; ++channel)
                samples[(frame - position) * kChannels + channel]
                    += m_samples[size_t((frame - m_firstFrame) * kChannels + channel)];
        // Moves on even when nothing was queued, so a slow decoder drops late sound instead of
        // playing it with a delay.
        m_readPosition = std::max(m_readPosition, position + frames);
    }
    m_changed.notify_all();
}
