#pragma once

#include "AudioChunk.h"
#include "AudioStreamDescription.h"
#include "Buffer.h"
#include "CameraDevice.h"
#include "CaptureSource.h"
#include "SlideInfo.h"
#include "VideoFrame.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QVXCapture {

// Makes the sources of a recording's inputs: the devices of this computer, or synthetic
// ones. A creator answers none when it has no such device.
class SourceProvider {
public:
    virtual ~SourceProvider() = default;

    virtual std::unique_ptr<CaptureSource<VideoFrame>> createScreenSource(const FloatRect& pixelRect,
                                                                          uint32_t width, uint32_t height,
                                                                          double frameRate, bool drawCursor) = 0;
    // Frames in 'BGRA' of the size asked for.
    virtual std::unique_ptr<CaptureSource<VideoFrame>> createCameraSource(const std::string& uniqueID,
                                                                          uint32_t width, uint32_t height,
                                                                          double frameRate) = 0;
    // An empty identifier names no microphone; CaptureOptions::kDefaultMicrophone the default one.
    virtual std::unique_ptr<CaptureSource<AudioChunk>> createMicrophoneSource(
        const std::string& uniqueID, const media::AudioStreamDescription& format) = 0;
    // Interleaved 32-bit float at 44100 Hz.
    virtual std::unique_ptr<CaptureSource<AudioChunk>> createSystemAudioSource() = 0;
    virtual std::unique_ptr<CaptureSource<Buffer<SlideInfo>>> createSlideSource() = 0;
    // The cameras createCameraSource knows, in the order they are offered.
    virtual std::vector<CameraDevice> cameraDevices() = 0;

    // The provider recorders use unless given one; the synthetic one, paced in real time, until
    // another is installed.
    static std::shared_ptr<SourceProvider> defaultProvider();
    static void setDefaultProvider(std::shared_ptr<SourceProvider> provider);
};

} // namespace QVXCapture
