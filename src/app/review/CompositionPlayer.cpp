/*
 * Drives playback from a timer: each tick reads the clock, stops at the end time and composes the
 * picture that is due. Play, pause and seek steer the clock and the sound stream together. A jump
 * goes through restart(), which replaces the decoders and the stream and sets the clock anew.
 * Sound is pulled separately by the stream's thread through mixSound(), so the stream has to go
 * before the sound decoders do.
 */
#include "CompositionPlayer.h"

#include "AudioPlaybackStream.h"
#include "AudioTrackDecoder.h"
#include "VideoTrackDecoder.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

// Often enough to meet every frame of a 30-frame movie near its time.
constexpr int kTickMilliseconds = 5;

} // namespace

CompositionPlayer::CompositionPlayer(MutableComposition composition, std::optional<VideoComposition> videoComposition,
                                     QObject* parent)
    : QObject(parent)
    , m_composition(std::move(composition))
    , m_videoComposition(std::move(videoComposition))
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kTickMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &CompositionPlayer::tick);
    // Decoding starts at once, so the first picture can be shown before play() is called.
    restart(0);
    m_timer.start();
}

CompositionPlayer::~CompositionPlayer()
{
    stopDecoders();
}

QSizeF CompositionPlayer::presentationSize() const
{
    if (m_videoComposition)
        return m_videoComposition->renderSize;
    // A default QSizeF is invalid, with -1 for both sides.
    return {};
}

void CompositionPlayer::setOutputSize(QSize size)
{
    if (size == m_outputSize)
        return;
    m_outputSize = size;
    // Forgetting what was shown makes the next tick compose the picture again at the new size,
    // even while paused.
    m_shownFrame = -1;
    m_shownSerial = 0;
}

void CompositionPlayer::play()
{
    if (m_playing)
        return;
    const MediaTime now = currentTime();
    // With a reverse end at 1 s and a forward end at 1.5 s, playing from 0 s or from 1.5 s starts
    // at 1 s. Without a reverse end, playing at the end starts from 0.
    if (now >= endTime() || (m_reverseEnd && now < *m_reverseEnd))
        restart(m_reverseEnd.value_or(0));
    m_playing = true;
    m_clock.setPaused(false);
    if (m_stream)
        m_stream->setPaused(false);
    emit playingChanged(true);
}

void CompositionPlayer::pause()
{
    if (!m_playing)
        return;
    m_playing = false;
    if (m_stream)
        m_stream->setPaused(true);
    m_clock.setPaused(true);
    emit playingChanged(false);
}

void CompositionPlayer::seek(MediaTime time)
{
    const bool playing = m_playing;
    restart(std::clamp<MediaTime>(time, 0, duration()));
    if (playing) {
        // The stream made by restart() is corked, so playback has to be released again. m_playing
        // stays set throughout, and no playingChanged is emitted.
        m_clock.setPaused(false);
        if (m_stream)
            m_stream->setPaused(false);
    }
    emit timeChanged(currentTime());
}

MediaTime CompositionPlayer::currentTime() const
{
    return std::min(m_clock.now(), duration());
}

MediaTime CompositionPlayer::endTime() const
{
    return std::min(m_forwardEnd.value_or(duration()), duration());
}

void CompositionPlayer::stopDecoders()
{
    // The sound server's thread mixes from the sound decoders: it goes first.
    m_stream.reset();
    m_audioDecoders.clear();
    m_videoDecoders.clear();
}

void CompositionPlayer::restart(MediaTime from)
{
    stopDecoders();
    for (const CompositionTrack& track : m_composition.tracks()) {
        if (track.segments.isEmpty())
            continue;
        if (track.isVideo)
            m_videoDecoders[track.trackID] = std::make_unique<VideoTrackDecoder>(track, from);
        else if (m_soundServerAnswers)
            m_audioDecoders.push_back(std::make_unique<AudioTrackDecoder>(track, from));
    }
    // Comes after the decoders are made, as the stream may ask for sound before startSound()
    // returns.
    startSound(from);
    m_clock.reset(from, m_stream.get());
    m_shownFrame = -1;
    m_shownSerial = 0;
}

// A server that did not answer once is not waited for again.
void CompositionPlayer::startSound(MediaTime from)
{
    if (!m_soundServerAnswers)
        return;
    // Set before the stream starts; after that the position belongs to the stream's thread.
    m_soundPosition = AudioTrackDecoder::framePosition(from);
    m_stream = std::make_unique<AudioPlaybackStream>();
    const bool started = m_stream->start(AudioTrackDecoder::kSampleRate, AudioTrackDecoder::kChannels,
                                         [this](float* samples, int frames) { mixSound(samples, frames); });
    if (started)
        return;
    m_stream.reset();
    // With nobody mixing, the sound decoders would fill their queues and then wait for nothing.
    // Later restarts do not create them.
    m_audioDecoders.clear();
    m_soundServerAnswers = false;
}

void CompositionPlayer::mixSound(float* samples, int frames)
{
    for (const auto& decoder : m_audioDecoders)
        decoder->mixInto(m_soundPosition, samples, frames);
    // Advances by what the stream asked for, whether or not the decoders had sound, which keeps
    // the position in step with the stream.
    m_soundPosition += frames;
}

void CompositionPlayer::tick()
{
    const MediaTime now = currentTime();
    if (m_playing && now >= endTime()) {
        // Playback stops on its end time, not on the tick that noticed it.
        pause();
        // Sets the clock to exactly the end time, which the tick may have overshot by some
        // milliseconds.
        restart(endTime());
        emit timeChanged(currentTime());
    } else if (m_playing) {
        emit timeChanged(now);
    }
    // Ticks reach this point while paused too, so a seek then still brings up its picture.
    if (m_outputSize.isEmpty() || duration() <= 0)
        return;
    // At the end the last picture stays.
    const MediaTime shown = std::min(currentTime(), duration() - 1);
    const bool late = m_videoComposition ? composeComposed(shown) : composeFitted(shown);
    // A run of late ticks counts as one late picture: four ticks in a row, about 20 ms, add 1. The
    // next tick that is not late, or a pause, ends the run.
    if (!late || !m_playing)
        m_lateCounted = false;
    else if (!m_lateCounted) {
        m_lateCounted = true;
        ++m_statistics.lateFrames;
    }
}

// One picture per frame duration of the video composition; returns whether
// a frame due was not decoded yet.
bool CompositionPlayer::composeComposed(MediaTime time)
{
    const qint64 index = m_videoComposition->frameIndex(time);
    if (index == m_shownFrame)
        return false;
    const MediaTime frameTime = m_videoComposition->frameTime(index);
    PlaybackCompositor::TrackFrames frames;
    bool late = false;
    for (const auto& [trackID, decoder] : m_videoDecoders) {
        bool trackLate = false;
        frames[trackID] = decoder->frameAt(frameTime, &trackLate);
        late = late || trackLate;
    }
    // m_shownFrame stays as it was, so the next tick tries again, by then perhaps for a later
    // picture.
    if (late)
        return true;
    // Going from picture 10 to 13 counts 11 and 12 as dropped. The first picture after a restart
    // or resize has no predecessor and counts none.
    if (m_playing && m_shownFrame >= 0 && index > m_shownFrame + 1)
        m_statistics.droppedFrames += int(index - m_shownFrame - 1);
    m_shownFrame = index;
    QImage output(m_outputSize, QImage::Format_RGB32);
    if (const VideoCompositionInstruction* instruction = m_videoComposition->instructionAt(frameTime))
        m_compositor.render(*instruction, m_videoComposition->renderSize, frames, output);
    else
        output.fill(Qt::black);
    deliver(std::move(output));
    return false;
}

// The screen's own frames, each shown once when its time comes.
bool CompositionPlayer::composeFitted(MediaTime time)
{
    const auto screen = m_videoDecoders.find(CompositionTrackID::ScreenVideo);
    if (screen == m_videoDecoders.end())
        return false;
    VideoTrackDecoder& decoder = *screen->second;
    bool late = false;
    const AVFrame* frame = decoder.frameAt(time, &late);
    // Here m_shownFrame merely tells whether a picture was shown since the last reset: -1 for no,
    // 0 for yes. The serial number tells one decoded frame from the next.
    if (late || (decoder.frameSerial() == m_shownSerial && m_shownFrame >= 0))
        return late;
    // Serial 7 followed by 10 means that 8 and 9 were dropped.
    if (m_playing && m_shownSerial > 0 && decoder.frameSerial() > m_shownSerial + 1)
        m_statistics.droppedFrames += int(decoder.frameSerial() - m_shownSerial - 1);
    m_shownSerial = decoder.frameSerial();
    m_shownFrame = 0;
    QImage output(m_outputSize, QImage::Format_RGB32);
    m_compositor.renderFitted(frame, output);
    deliver(std::move(output));
    return false;
}

void CompositionPlayer::deliver(QImage frame)
{
    // Counted before the signal, so a receiver already finds isReadyForDisplay() true.
    ++m_statistics.framesShown;
    emit frameReady(frame);
}
