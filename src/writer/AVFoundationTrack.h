#pragma once

#include "QVXWriterExport.h"

#include <functional>
#include <memory>

class AssetWriterInput;

// What every track of a movie writer answers through its input.
class QVXWRITER_EXPORT AVFoundationTrack {
public:
    // Seconds a write waits for the track to become ready.
    static constexpr double kReadinessTimeout = 1.0;

    virtual ~AVFoundationTrack();
    AVFoundationTrack(const AVFoundationTrack&) = delete;
    AVFoundationTrack& operator=(const AVFoundationTrack&) = delete;

    bool expectsMediaDataInRealTime() const;
    void setExpectsMediaDataInRealTime(bool expects);
    bool isReadyForMoreMediaData() const;
    // Nothing is appended afterwards.
    void markAsFinished();
    // The block runs on a thread of the track's own whenever the track is
    // ready for more data, until the track is marked finished.
    void requestMediaDataWhenReady(std::function<void()> block);

protected:
    AVFoundationTrack() = default;
    // Derived destructors call this first, while what the input's drain
    // uses still lives.
    void endInput();
    bool waitUntilReady() const;

    std::shared_ptr<AssetWriterInput> m_writerInput;
};
