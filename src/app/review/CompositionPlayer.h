#pragma once

#include "MutableComposition.h"
#include "PlaybackClock.h"
#include "PlaybackCompositor.h"
#include "VideoComposition.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AudioPlaybackStream;
class AudioTrackDecoder;
class VideoTrackDecoder;

// Plays a composition: a decoding thread per track a few frames ahead, the
// sound of both sound tracks mixed into one stream whose clock leads the
// pictures, and each picture composed for the view. Without a sound server
// it plays silent on the system clock. Lives on the main thread.
class CompositionPlayer : public QObject {
    Q_OBJECT

public:
    struct Statistics {
        int framesShown = 0;
        // Pictures due whose frames were not decoded in time.
        int lateFrames = 0;
        // Pictures never shown because their time had passed.
        int droppedFrames = 0;
    };

    // Without a video composition the screen track is shown alone, fitted.
    CompositionPlayer(MutableComposition composition, std::optional<VideoComposition> videoComposition,
                      QObject* parent = nullptr);
    ~CompositionPlayer() override;

    MediaTime duration() const { return m_composition.duration(); }
    // The size of the pictures before they are fitted into the view.
    QSizeF presentationSize() const;
    // Pictures are composed at this size; an empty size composes none.
    void setOutputSize(QSize size);

    void play();
    void pause();
    bool isPlaying() const { return m_playing; }
    void seek(MediaTime time);
    MediaTime currentTime() const;
    // True once a picture has been composed.
    bool isReadyForDisplay() const { return m_statistics.framesShown > 0; }
    bool hasSoundOutput() const { return m_stream != nullptr; }
    Statistics statistics() const { return m_statistics; }

    // Where playback backwards and forwards ends; none means the ends of the composition.
    std::optional<MediaTime> reversePlaybackEndTime() const { return m_reverseEnd; }
    std::optional<MediaTime> forwardPlaybackEndTime() const { return m_forwardEnd; }
    void setReversePlaybackEndTime(std::optional<MediaTime> time) { m_reverseEnd = time; }
    void setForwardPlaybackEndTime(std::optional<MediaTime> time) { m_forwardEnd = time; }

signals:
    void frameReady(const QImage& frame);
    void timeChanged(MediaTime time);
    void playingChanged(bool playing);

private:
    void restart(MediaTime from);
    void stopDecoders();
    void startSound(MediaTime from);
    void mixSound(float* samples, int frames);
    void tick();
    bool composeComposed(MediaTime time);
    bool composeFitted(MediaTime time);
    void deliver(QImage frame);
    MediaTime endTime() const;

    MutableComposition m_composition;
    std::optional<VideoComposition> m_videoComposition;
    std::map<CompositionTrackID, std::unique_ptr<VideoTrackDecoder>> m_videoDecoders;
    std::vector<std::unique_ptr<AudioTrackDecoder>> m_audioDecoders;
    std::unique_ptr<AudioPlaybackStream> m_stream;
    bool m_soundServerAnswers = true;
    // Written by the sound server's thread only, while the stream lives.
    int64_t m_soundPosition = 0;
    PlaybackClock m_clock;
    PlaybackCompositor m_compositor;
    QTimer m_timer;
    QSize m_outputSize;
    bool m_playing = false;
    qint64 m_shownFrame = -1;
    uint64_t m_shownSerial = 0;
    bool m_lateCounted = false;
    std::optional<MediaTime> m_reverseEnd;
    std::optional<MediaTime> m_forwardEnd;
    Statistics m_statistics;
};
