#pragma once

#include "QVXWriterExport.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class AssetWriter;
class AVFoundationAudioTrack;
class AVFoundationPassthroughVideoTrack;
class AVFoundationVideoTrack;

// Writes one movie file of the file type its caller names
// ("com.apple.quicktime-movie", "public.mpeg-4", "com.apple.m4v-video").
// Order of use: the track factories, start, samples through the tracks,
// markAsFinished on each track, finish.
class QVXWRITER_EXPORT AVFoundationWriter {
public:
    enum class Status { Unknown = 0, Writing = 1, Completed = 2, Failed = 3 };

    // Removes the file at the path. An unknown file type leaves a writer
    // that does nothing: its error() says why and its factories give null.
    AVFoundationWriter(const std::string& path, const std::string& fileType);
    ~AVFoundationWriter();
    AVFoundationWriter(const AVFoundationWriter&) = delete;
    AVFoundationWriter& operator=(const AVFoundationWriter&) = delete;

    std::string outputURL() const;
    // What the tracks' own initialisers write to; null when the file type
    // was unknown.
    std::shared_ptr<AssetWriter> assetWriter() const { return m_assetWriter; }
    // Empty while all is well.
    std::string error() const;
    Status status() const;

    // Null when the writer cannot take such a track; the reason is logged.
    std::unique_ptr<AVFoundationVideoTrack> createVideoTrack(const std::string& codecType, double width,
                                                             double height, uint32_t pixelFormat,
                                                             std::optional<int64_t> bitRateInKbps = std::nullopt);
    std::unique_ptr<AVFoundationPassthroughVideoTrack> createPassthroughVideoTrack(double width, double height);
    // 44100 Hz, 2 channels.
    std::unique_ptr<AVFoundationAudioTrack> createAudioTrack(uint32_t formatID);

    // Starts writing at time zero.
    void start();
    // Finishes the file on a background thread and returns when it is done.
    void finishWritingOnBackgroundThreadAndWait();
    void finish();

private:
    std::string m_path;
    std::string m_creationError;
    std::shared_ptr<AssetWriter> m_assetWriter;
};
